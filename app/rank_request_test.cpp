#include "app/rank_request.h"

#include <gtest/gtest.h>

namespace {

TEST(RankRequestBody, PercentEncodesTheRegionLabelAndTheNameFromUtf8) {
  struct Case {
    const char* comboText;
    const char* name;
    const char* body;
  } cases[] = {
      {"艾欧尼亚 电信一", "Abc", "daqu=%E7%94%B5%E4%BF%A1%E4%B8%80&nickname=%41%62%63"},
      {"弗雷尔卓德 网通三", "Abc-1.2", "daqu=%E7%BD%91%E9%80%9A%E4%B8%89&nickname=%41%62%63%2D%31%2E%32"},
      // Item 20 has no space, and an unpicked list reads as the empty text.
      {"教育网专区", "Abc", "daqu=&nickname=%41%62%63"},
      {"", "Abc", "daqu=&nickname=%41%62%63"},
      {"艾欧尼亚 电信一", "", "daqu=%E7%94%B5%E4%BF%A1%E4%B8%80&nickname="},
      {"", "", "daqu=&nickname="},
      // Spaces inside and around the name are sent, not trimmed.
      {"祖安 电信二", " a b ", "daqu=%E7%94%B5%E4%BF%A1%E4%BA%8C&nickname=%20%61%20%62%20"},
      {"祖安 电信二", "小明&=%", "daqu=%E7%94%B5%E4%BF%A1%E4%BA%8C&nickname=%E5%B0%8F%E6%98%8E%26%3D%25"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RankRequestBody(c.comboText, c.name), c.body) << c.body;
  }
}

TEST(RankServiceUrl, IsHttpHostAndThePath) {
  EXPECT_EQ(RankServiceUrl("rank.example.net"), "http://rank.example.net/rank/rank.php");
  EXPECT_EQ(RankServiceUrl("127.0.0.1:8080"), "http://127.0.0.1:8080/rank/rank.php");
}

}  // namespace

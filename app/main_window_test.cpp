/*
 * Checks MainWindowDescription's static data against literal expectations: window size and place,
 * each control's kind, bounds, text, focus stop and click handler, the stacking, tab and label
 * tables, the absence of overlap, and the 26 list items. It also checks StartupRoutine's result
 * and ShellAddress on a table of addresses. No test here creates a window or changes shared state;
 * each one only reads the description or calls a pure function.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <string>

#include "app/constants.h"
#include "app/rank_query.h"

namespace {

// Turns a possibly null C string into std::string, so EXPECT_EQ compares contents rather than
// pointers; a null pointer compares equal to "".
std::string Gbk(const char* text) { return text ? text : ""; }

TEST(MainWindowDescription, WindowProperties) {
  const WindowDescription& window = MainWindowDescription();
  EXPECT_EQ(Gbk(window.caption), "");
  EXPECT_EQ(window.width, 382);
  EXPECT_EQ(window.height, 166);
  EXPECT_EQ(window.left, 50);
  EXPECT_EQ(window.top, 50);
  EXPECT_EQ(window.listHeight, 160);
  EXPECT_EQ(window.onCreated, &OnMainWindowCreated);
}

TEST(MainWindowDescription, ControlsInCreationOrder) {
  struct Expected {
    const char* name;
    ControlKind kind;
    int left, top, width, height;
    const char* text;
    bool focusStop;
    void (*onClick)();
  };
  // Narrow literals are GBK, as the description's are.
  const Expected expected[] = {
      {"组合框1", ControlKind::DropDownList, 80, 16, 168, 20, "", true, nullptr},
      {"标签1", ControlKind::Label, 8, 16, 48, 24, "选择大区", false, nullptr},
      {"标签2", ControlKind::Label, 8, 64, 56, 24, "游戏ID", false, nullptr},
      {"编辑框1", ControlKind::Edit, 80, 64, 168, 20, "", true, nullptr},
      {"按钮1", ControlKind::Button, 264, 16, 72, 64, "查询", true, &RankQuery},
      {"按钮2", ControlKind::Button, 8, 96, 96, 32, "Zantorel", true, &OpenHomePage},
      {"按钮3", ControlKind::Button, 128, 96, 96, 32, "刷钻平台", true, &OpenPartnerSite},
      {"按钮4", ControlKind::Button, 240, 96, 96, 32, "联系作者", true, &ContactAuthor},
  };
  const WindowDescription& window = MainWindowDescription();
  // The loop below indexes eight entries of both arrays, so a wrong count must stop the test here
  // rather than read past the description's controls.
  ASSERT_EQ(window.controlCount, 8);
  for (int i = 0; i < 8; ++i) {
    const ControlDescription& control = window.controls[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(Gbk(control.name), want.name);
    EXPECT_EQ(control.kind, want.kind);
    EXPECT_EQ(control.left, want.left);
    EXPECT_EQ(control.top, want.top);
    EXPECT_EQ(control.width, want.width);
    EXPECT_EQ(control.height, want.height);
    EXPECT_EQ(Gbk(control.text), want.text);
    EXPECT_EQ(control.focusStop, want.focusStop);
    // Comparing function pointers checks the click wiring: a button whose handler is swapped for
    // another one's fails here.
    EXPECT_EQ(control.onClick, want.onClick);
  }
  // Ties the index constants to the creation order: if the enum were reordered without the
  // description, these names would no longer match.
  EXPECT_EQ(Gbk(window.controls[kNameBox].name), "编辑框1");
  EXPECT_EQ(Gbk(window.controls[kRegionList].name), "组合框1");
}

TEST(MainWindowDescription, StackedInReverseCreationOrder) {
  const WindowDescription& window = MainWindowDescription();
  // The reverse of the creation indexes, so control 7, the last created, is first from the top.
  const int expected[] = {7, 6, 5, 4, 3, 2, 1, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(window.stackingOrder[i], expected[i]) << i;
}

TEST(MainWindowDescription, TabFollowsTheFormNotTheStacking) {
  const WindowDescription& window = MainWindowDescription();
  const int expected[] = {kRegionList, kNameBox, kQueryButton, kHomePageButton, kPartnerButton, kContactButton};
  ASSERT_EQ(window.focusOrderCount, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(window.focusOrder[i], expected[i]) << i;
  // Every focus stop once, and only they.
  for (int control = 0; control < window.controlCount; ++control) {
    int times = 0;
    // Counts how often this control appears in the tab order; 标签1 and 标签2 have focusStop false and
    // must appear zero times, and every other control exactly once, so a duplicate entry or a
    // missing stop also fails.
    for (int i = 0; i < window.focusOrderCount; ++i) times += window.focusOrder[i] == control ? 1 : 0;
    EXPECT_EQ(times, window.controls[control].focusStop ? 1 : 0) << control;
  }
}

TEST(MainWindowDescription, TheInputControlsAreNamedByTheirLabels) {
  const WindowDescription& window = MainWindowDescription();
  for (int control = 0; control < window.controlCount; ++control) {
    const int label = window.labelledBy[control];
    // Only the region list and the name box may have a label; every other control must carry -1.
    if (control == kRegionList || control == kNameBox) continue;
    EXPECT_EQ(label, -1) << control;
  }
  ASSERT_EQ(window.labelledBy[kRegionList], kRegionLabel);
  ASSERT_EQ(window.labelledBy[kNameBox], kNameLabel);
  // Also checks the label texts, so the pairing really points at the labels reading 选择大区 and 游戏ID.
  EXPECT_EQ(Gbk(window.controls[kRegionLabel].text), "选择大区");
  EXPECT_EQ(Gbk(window.controls[kNameLabel].text), "游戏ID");
}

TEST(MainWindowDescription, ControlsDoNotOverlap) {
  const WindowDescription& window = MainWindowDescription();
  for (int a = 0; a < window.controlCount; ++a) {
    for (int b = a + 1; b < window.controlCount; ++b) {
      const ControlDescription& p = window.controls[a];
      const ControlDescription& q = window.controls[b];
      // Two rectangles are apart when one ends at or before the other begins on either axis, so
      // touching edges count as apart; for example 标签1 ends at x 56 and 组合框1 starts at 80.
      // Starting b at a + 1 tests each pair once.
      const bool apart = p.left + p.width <= q.left || q.left + q.width <= p.left || p.top + p.height <= q.top ||
                         q.top + q.height <= p.top;
      EXPECT_TRUE(apart) << a << " overlaps " << b;
    }
  }
}

TEST(MainWindowDescription, TwentySixRegionsInListOrder) {
  const WindowDescription& window = MainWindowDescription();
  ASSERT_EQ(window.listItemCount, 26);
  const char* const expected[] = {
      "艾欧尼亚 电信一",   "比尔吉沃特 网通一", "祖安 电信二",       "诺克萨斯 电信三",   "德玛西亚 网通二",
      "班德尔城 电信四",   "皮尔特沃夫 电信五", "战争学院 电信六",   "弗雷尔卓德 网通三", "巨神峰 电信七",
      "雷瑟守备 电信八",   "无畏先锋 网通四",   "裁决之地 电信九",   "黑色玫瑰 电信十",   "暗影岛 电信十一",
      "钢铁烈阳 电信十二", "恕瑞玛 网通五",     "均衡教派 电信十三", "水晶之痕 电信十四", "教育网专区",
      "影流 电信十五",     "守望之海 电信十六", "扭曲丛林 网通六",   "征服之海 电信十七", "卡拉曼达 电信十八",
      "皮城警备 电信十九",
  };
  // Streams i + 1, so a failure names the region by its 1-based place in the list.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(Gbk(window.listItems[i]), expected[i]) << i + 1;
  // The space between region and network is the single byte 0x20.
  EXPECT_EQ(Gbk(window.listItems[0]), "\xB0\xAC\xC5\xB7\xC4\xE1\xD1\xC7\x20\xB5\xE7\xD0\xC5\xD2\xBB");
}

TEST(StartupRoutine, GivesZero) { EXPECT_EQ(StartupRoutine(), 0); }

TEST(ShellAddress, AddsHttpOnlyWhereNoSchemeIsNamed) {
  const struct {
    const char* address;
    const char* expected;
  } cases[] = {
      {"www.example.com", "http://www.example.com"},
      {"tencent://QQInterLive/?Cmd=2&Uin=123456789", "tencent://QQInterLive/?Cmd=2&Uin=123456789"},
      {"http://www.example.com/", "http://www.example.com/"},
      {"HTTPS://x", "HTTPS://x"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"svn+ssh://h/r", "svn+ssh://h/r"},
      // A port is not a scheme.
      {"localhost:8080", "http://localhost:8080"},
      {"www.example.com:81/path", "http://www.example.com:81/path"},
      {"h:1?q", "http://h:1?q"},
      // Not a scheme name: starts with a digit, holds "_" or a high byte.
      {"1ab:x", "http://1ab:x"},
      {"a_b:x", "http://a_b:x"},
      {"中文:x", "http://中文:x"},
      {"host/a:b", "http://host/a:b"},
      {":x", "http://:x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellAddress(c.address), c.expected) << c.address;
}

}  // namespace

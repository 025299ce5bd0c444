// The handlers of MainWindow, driven through the headless toolkit (Linux
// only: the Windows build shows real boxes, which tests/gui drives instead).
// This file stands in for the HTTP transport too: a service that never
// answers, whose exchange ends only when it is cut off.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/constants.h"
#include "app/main_window.h"
#include "platform/http_transport.h"
#include "platform/posix/headless_toolkit.h"
#include "tests/support/time_factor.h"

namespace {

// What the stand-in service saw.
struct Service {
  std::mutex lock;
  std::condition_variable changed;
  bool reached = false;  // an exchange reached the network
  bool cutOff = false;   // an exchange was cut off
};
Service service;

auto* const kHandle = reinterpret_cast<transport::Handle>(0x1000);

}  // namespace

namespace transport {

Handle Open(const char*, int, const char*, const char*, std::uint32_t) { return kHandle; }
Handle Connect(Handle, const char*, int, const char*, const char*, int, std::uint32_t, std::uintptr_t) {
  return kHandle;
}
Handle OpenRequest(Handle, const char*, const char*, const char*, const char*, const char**, std::uint32_t,
                   std::uintptr_t) {
  return kHandle;
}
// Sent, the request gets no answer: the send waits until the exchange is cut
// off, or a long while.
bool SendRequest(Handle, const char*, std::uint32_t, const void*, std::uint32_t) {
  std::unique_lock<std::mutex> lock(service.lock);
  if (service.cutOff) return false;
  service.reached = true;
  service.changed.wait_for(lock, test_time::Stretched(std::chrono::seconds(20)), [] { return service.cutOff; });
  return false;
}
bool ReadFile(Handle, void*, std::uint32_t, std::uint32_t* read) {
  *read = 0;
  return false;
}
bool QueryInfo(Handle, unsigned, void*, std::uint32_t*, std::uint32_t*) { return false; }
bool Close(Handle) { return true; }
Ending RequestEnding(Handle) {
  std::lock_guard<std::mutex> lock(service.lock);
  return service.cutOff ? Ending::kCalledOff : Ending::kTimedOut;
}
bool SetRequestDeadline(Handle, std::uint32_t) { return true; }
bool CutOffRequest(Handle) {
  std::lock_guard<std::mutex> lock(service.lock);
  service.cutOff = true;
  service.changed.notify_all();
  return true;
}

}  // namespace transport

namespace {

using Kind = ToolkitCall::Kind;

class MainWindowHandlers : public testing::Test {
 protected:
  void SetUp() override { HeadlessCreateWindow(MainWindowDescription()); }
  void TearDown() override { HeadlessReset(); }
};

TEST_F(MainWindowHandlers, CreatedEventSetsCaptionThenVisualStyle) {
  const auto& calls = HeadlessCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, Kind::SetCaption);
  EXPECT_EQ(calls[1].kind, Kind::SetVisualStyle);
  EXPECT_EQ(calls[1].number, 2);
  // One space between the title and the home page's bare host.
  EXPECT_EQ(HeadlessWindowCaption(), "【Zantorel】英雄联盟隐藏分查询 www.example.com");
}

TEST_F(MainWindowHandlers, InputControlsStartEmpty) {
  EXPECT_EQ(ReadControlText(kRegionList), "");
  EXPECT_EQ(ReadControlText(kNameBox), "");
  EXPECT_EQ(ReadControlText(kQueryButton), "查询");
  HeadlessSelectListItem(kRegionList, 19);
  EXPECT_EQ(ReadControlText(kRegionList), "教育网专区");
  HeadlessSelectListItem(kRegionList, -1);
  EXPECT_EQ(ReadControlText(kRegionList), "");
}

TEST_F(MainWindowHandlers, LinkButtonsShowTheirMessageThenOpenTheirAddress) {
  const struct {
    int button;
    bool message;
    const char* text;
    const char* address;
  } cases[] = {
      {kHomePageButton, true, "只做有质量的教程和软件。只分享有取有意义的文章！", "http://www.example.com"},
      {kPartnerButton, true, "明智之选！", "http://www.example.org"},
      {kContactButton, false, "", "tencent://QQInterLive/?Cmd=2&Uin=123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    HeadlessCreateWindow(MainWindowDescription());
    const size_t before = HeadlessCalls().size();
    HeadlessClick(c.button);
    const auto& calls = HeadlessCalls();
    ASSERT_EQ(calls.size(), before + (c.message ? 2 : 1));
    size_t next = before;
    if (c.message) {
      EXPECT_EQ(calls[next].kind, Kind::ShowMessage);
      EXPECT_EQ(calls[next].text, c.text);
      EXPECT_EQ(calls[next].caption, "明智之选！");
      EXPECT_EQ(calls[next].number, 0);
      ++next;
    }
    EXPECT_EQ(calls[next].kind, Kind::OpenAddress);
    EXPECT_EQ(calls[next].text, c.address);
  }
}

TEST_F(MainWindowHandlers, AQueryWhoseWindowIsClosedMeanwhileIsCalledOffAndShowsNoBox) {
  HeadlessSelectListItem(kRegionList, 0);
  HeadlessSetControlText(kNameBox, "Abc");
  HeadlessCloseDuringNextWait();
  const size_t before = HeadlessCalls().size();
  HeadlessClick(kQueryButton);
  // The query waited once, was called off, and said nothing afterwards.
  const auto& calls = HeadlessCalls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().kind, Kind::Wait);
  EXPECT_EQ(calls.back().number, 1);
  // The close reached the exchange: it was cut off before it could wait on
  // a service that never answers.
  std::lock_guard<std::mutex> lock(service.lock);
  EXPECT_TRUE(service.cutOff) << "the close did not call the query off";
  EXPECT_FALSE(service.reached) << "the request went out after the window was closed";
}

void FailingHandler() { throw std::runtime_error("out of order"); }

TEST(ClickHandlers, AnExceptionEndsAtTheHandlerWithAPlainMessage) {
  // MainWindow's own description, with the query button's handler failing.
  WindowDescription description = MainWindowDescription();
  std::vector<ControlDescription> controls(description.controls, description.controls + description.controlCount);
  controls[kQueryButton].onClick = FailingHandler;
  description.controls = controls.data();
  HeadlessCreateWindow(description);
  const size_t before = HeadlessCalls().size();
  HeadlessClick(kQueryButton);
  ASSERT_EQ(HeadlessCalls().size(), before + 1);
  EXPECT_EQ(HeadlessCalls().back().kind, Kind::ShowMessage);
  EXPECT_EQ(HeadlessCalls().back().text, "程序内部出错，这次操作没有完成。");
  EXPECT_EQ(HeadlessCalls().back().caption, "英雄联盟隐藏分查询");
  // The window goes on: the next click works.
  HeadlessClick(kContactButton);
  EXPECT_EQ(HeadlessCalls().back().kind, Kind::OpenAddress);
  HeadlessReset();
}

}  // namespace

// Start-up and end of the program: toolkit, hooks, StartupRoutine, MainWindow
// and its message loop.
#include <cstdlib>
#include <new>

#include "app/constants.h"
#include "app/main_window.h"
#include "platform/http_transport.h"
#include "platform/startup.h"
#include "platform/toolkit.h"
#include "text/text.h"

namespace {

// Hooks for work at the very start and the very end; there is none.
void InitHook() {}
void EndHook() {}

void OnAllocationFailure() { RunTimeError(constants::kOutOfMemory); }

}  // namespace

int main() {
  SecureStartup();
  ReturnLargeBlocks();
  std::set_new_handler(OnAllocationFailure);
  transport::StartTransport();
  InitToolkit();
  InitHook();
  static_cast<void>(std::atexit(EndHook));  // the hook has nothing to do, so nothing is lost if it cannot be set
  StartupRoutine();
  const int result = RunMainWindow(MainWindowDescription());
  if (result < 0) ShowMessage(constants::kWindowNotCreated, 0, constants::kRankCaption);
  EndToolkit();
  return result < 0 ? EXIT_FAILURE : 0;
}

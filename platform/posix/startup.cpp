#include "platform/startup.h"

void SecureStartup() {}

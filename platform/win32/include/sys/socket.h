// Stand-in for the POSIX header on Windows.
#pragma once
#include "platform/win32/sockets.h"

#pragma once
// The framework's core classes, without windows: exceptions, files, arrays and the application.

#include "platform/afxcore/afxdefs.h"
#include "platform/afxcore/carray.h"
#include "platform/afxcore/cexception.h"
#include "platform/afxcore/cfile.h"
#include "platform/afxcore/cstringarray.h"
#include "platform/afxcore/cwinapp.h"
#include "platform/afxcore/cwinthread.h"

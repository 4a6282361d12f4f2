#pragma once
// The framework's core classes, without windows: exceptions, files, arrays and the application.

#include "platform/afx/afxdefs.h"
#include "platform/afx/carray.h"
#include "platform/afx/cexception.h"
#include "platform/afx/cfile.h"
#include "platform/afx/cstringarray.h"
#include "platform/afx/cwinapp.h"

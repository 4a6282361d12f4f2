// The converter's program. Static initialisation runs in this order: the application object, the
// registered message of the batch dialog, the resource library.

#include "converter/app/cwavroapp.h"
#include "converter/dialogs/resdllhandle.h"
#include "platform/afx/afxapp.h"

CWavroApp theApp;
extern const UINT WM_BATSTART_AUDIO;
const UINT WM_BATSTART_AUDIO = RegisterWindowMessageA("WM_BATSTART_AUDIO");
ResDllHandle& theResourceLibrary = TheResDll();

int main(int argc, char** argv) {
  return AfxWinMain(theApp, argc, argv);
}

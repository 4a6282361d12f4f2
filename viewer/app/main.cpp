/*
 * Runs a CJotterApp through AfxWinMain, whose result is the exit code.
 */
#include "platform/afx/afxapp.h"
#include "viewer/cjotterapp.h"

int main(int argc, char** argv) {
  CJotterApp theApp;
  return AfxWinMain(theApp, argc, argv);
}

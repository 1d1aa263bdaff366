// The main program's entry: the framework runs the one application object.
#include "MainframeApp.h"

CMainframeApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }

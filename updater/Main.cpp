// CvtbUpdate: stands in front of the main program; takes no arguments.
#include "UpdaterApp.h"

int main() { return RunUpdater(); }

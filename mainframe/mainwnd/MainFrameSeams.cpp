// Operations of the features built on the main window that have not landed yet: each logs its
// name once and does nothing. The feature that lands moves its operations into its own file.
#include "MainFrameWnd.h"

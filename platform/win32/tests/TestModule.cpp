// A library loaded by the module tests.
extern "C" __attribute__((visibility("default"))) int CvtbTestAnswer() { return 42; }

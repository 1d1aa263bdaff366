// The shared library CorvaneSource: the compositor, its display windows and the source and
// effect operations, all from the library's static code.

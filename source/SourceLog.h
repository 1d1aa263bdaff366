#pragma once
// The library's process log: one line per call, safe from any thread. Level 1 frame
// statistics, 2 ordinary events, 3 slow passes and anomalies, 4 failures.
void SourceLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#pragma once
// A measurement run in a child process, so the managers and globals it builds
// are thrown away with it; its log files land in a folder of its own under
// /tmp named after `tag`. Answers the measured seconds, or a negative value
// when the child failed.
double MeasureInChild(double (*measure)(), const char* tag);

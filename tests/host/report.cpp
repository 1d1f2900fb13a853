#include "tests/host/test.h"

void ReportProblem(const std::string& problem) { ADD_FAILURE() << problem; }

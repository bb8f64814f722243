// The headers nearly every test file includes, parsed once for all the test programs: the test
// framework and the standard headers most tests use. It holds nothing of the project's own: a test
// file that leaves out one of the project's headers it uses still fails to compile.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

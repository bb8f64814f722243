// Test-only controls of the file layer. Nothing in the program calls these and no environment
// variable reaches them: only test and fuzz programs that include this header.
#pragma once

#include <filesystem>
#include <functional>

namespace core::test_only {

// Skips the flushes to disk of WriteFileAtomic (the file and its folder), for fuzz targets that
// save on every input. Files are still written whole and renamed into place.
void SkipDiskSync(bool skip);

// Called with the full name of each temporary file just before WriteFileAtomic creates it, so a
// test can plant something at that exact name. An empty function removes the hook.
void SetBeforeTemporaryCreate(std::function<void(const std::filesystem::path&)> hook);

}  // namespace core::test_only

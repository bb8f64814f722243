// Test-only controls of the file layer. Nothing in the program calls these and no environment
// variable reaches them: only test and fuzz programs that include this header.
#pragma once

#include <filesystem>
#include <functional>

namespace core::test_only {

// Skips the flushes to disk of WriteFileAtomic (the file and its folder), for fuzz targets that
// save on every input. Files are still written whole and renamed into place.
void SkipDiskSync(bool skip);

// Makes every flush of a folder after a rename (WriteFileAtomic's, KeepAside's) fail with the
// errno value error, as a disk that reports an error would; 0 flushes as usual again.
void FailFolderSync(int error);

// Called with the full name of each temporary file just before WriteFileAtomic creates it, so a
// test can plant something at that exact name. An empty function removes the hook.
void SetBeforeTemporaryCreate(std::function<void(const std::filesystem::path&)> hook);

}  // namespace core::test_only

// A test's own folder under the system's temporary folder: made empty when the test makes it,
// removed with everything in it when the test's scope ends. It is the folder's path, so it is used
// as one (folder / "name", folder.string()).
#pragma once
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#else
#include <process.h>
#endif

struct TempFolder : std::filesystem::path {
    // yrd_<name>_<process>_<count>: a name no other test and no other test program shares.
    explicit TempFolder(const std::string& name = "test") : std::filesystem::path(FreshPath(name)) {
        std::error_code ignored;
        std::filesystem::remove_all(*this, ignored);
        std::filesystem::create_directories(*this);
    }
    ~TempFolder() {
        if (empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(*this, ignored);
    }
    TempFolder(TempFolder&& other) noexcept : std::filesystem::path(std::move(other)) { other.clear(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    TempFolder& operator=(TempFolder&&) = delete;

    const std::filesystem::path& path() const { return *this; }

private:
    static std::filesystem::path FreshPath(const std::string& name) {
        static std::atomic<unsigned> count{0};
        const std::string leaf =
            "yrd_" + name + "_" + std::to_string(Process()) + "_" + std::to_string(count++);
#ifndef _WIN32
        return std::filesystem::temp_directory_path() / leaf;
#else
        // The Wine prefix's C:\tmp, named as the tests name their files there.
        return std::filesystem::path("/tmp") / leaf;
#endif
    }
    static long Process() {
#ifndef _WIN32
        return static_cast<long>(::getpid());
#else
        return static_cast<long>(::_getpid());
#endif
    }
};

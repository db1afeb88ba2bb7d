// Where the show reads system.xm and yrd.dat: the working folder first, then YRD_DATA, then the
// folder the build was made to be installed with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "platform/data_folder.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// DataFolder() in a working folder holding files (a name ending in '/' is a folder), with YRD_DATA
// set to environment (unset when null).
std::string DataFolderWith(const std::vector<std::string>& files, const char* environment) {
    const TempFolder folder("data_folder");
    for (const std::string& name : files) {
        if (name.back() == '/') {
            fs::create_directories(folder / name);
        } else {
            std::ofstream(folder / name) << "x";
        }
    }
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    if (environment != nullptr) {
        setenv("YRD_DATA", environment, 1);
    } else {
        unsetenv("YRD_DATA");
    }
    const std::string chosen = DataFolder();
    unsetenv("YRD_DATA");
    fs::current_path(before);
    return chosen;
}

}  // namespace

TEST(DataFolder, WorkingFolderFirstThenYrdData) {
    const std::string tooLong(MaxDiskPath, 'a');
    const struct {
        std::vector<std::string> files;
        const char* environment;
        std::string want;
    } cases[] = {
        {{"system.xm"}, "/opt/show", ""},
        {{"YRD.DAT"}, "/opt/show", ""},
        {{"System.Xm", "all/"}, nullptr, ""},
        {{}, "/opt/show", "/opt/show/"},
        {{"all/", "credits.pcx"}, "/opt/show/", "/opt/show/"},
        // A folder by the name is not the file.
        {{"system.xm/"}, "data", "data/"},
        {{}, tooLong.c_str(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DataFolderWith(c.files, c.environment), c.want)
            << (c.files.empty() ? "(nothing)" : c.files[0]) << " with YRD_DATA "
            << (c.environment ? c.environment : "unset");
    }
    // An empty YRD_DATA is no folder: the build's own choice, as when it is unset.
    EXPECT_EQ(DataFolderWith({}, ""), DataFolderWith({}, nullptr));
}

TEST(DataFilePath, TheFolderThenTheNameOrNothingWhenItDoesNotFit) {
    const TempFolder folder("data_file_path");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    setenv("YRD_DATA", "/opt/show", 1);
    char path[32];
    EXPECT_TRUE(DataFilePath("system.xm", path, sizeof path));
    EXPECT_STREQ(path, "/opt/show/system.xm");
    EXPECT_FALSE(DataFilePath("a-name-longer-than-the-room.xm", path, sizeof path));
    EXPECT_STREQ(path, "");
    std::ofstream("yrd.dat") << "x";
    EXPECT_TRUE(DataFilePath("yrd.dat", path, sizeof path));
    EXPECT_STREQ(path, "yrd.dat");
    unsetenv("YRD_DATA");
    fs::current_path(before);
}

#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace QuellanTest
{
// A fresh folder under the system temporary directory, removed with its
// contents when the object goes.
class TempFolder
{
public:
    TempFolder()
    {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;)
        {
            path = base / ("quellan-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(path))
                break;
        }
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path;
};
} // namespace QuellanTest

// The version resource of each Windows program, read as Explorer's Properties
// box reads it (GetFileVersionInfo, VerQueryValue).
//
//   version_resource_test PROGRAM.exe...
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Filled by wmain before RUN_ALL_TESTS.
std::vector<std::wstring> g_programs;

// A string of the resource's US English, Unicode block; empty when absent.
std::wstring StringValue(std::vector<unsigned char>& resource, const std::wstring& name)
{
    void* value = nullptr;
    UINT length = 0;
    // A missing block, a missing name or an empty value all give an empty string.
    if (!VerQueryValueW(resource.data(), (L"\\StringFileInfo\\040904B0\\" + name).c_str(), &value, &length) || length == 0)
        return {};
    // For string values the length counts wide characters including the closing null, so one is
    // dropped.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(VersionResource, EveryProgramNamesItselfAndTheProjectsVersion)
{
    ASSERT_FALSE(g_programs.empty()) << "no program given";
    for (const auto& program : g_programs) {
        // A narrow copy used only in messages; each wchar_t is cut down to a char, which reads
        // correctly for ASCII paths.
        const std::string shown(program.begin(), program.end());
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
        ASSERT_GT(size, 0u) << shown << ": no version resource (error " << GetLastError() << ")";
        std::vector<unsigned char> resource(size);
        ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, resource.data())) << shown;

        void* fixed = nullptr;
        UINT fixedLength = 0;
        // The root path gives the fixed-size VS_FIXEDFILEINFO that holds the numeric versions.
        ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", &fixed, &fixedLength)) << shown;
        const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
        // The high word of dwFileVersionMS holds the major number and the low word holds the
        // minor.
        EXPECT_EQ(HIWORD(numbers->dwFileVersionMS), TABUSCAN_VERSION_MAJOR) << shown;
        EXPECT_EQ(LOWORD(numbers->dwFileVersionMS), TABUSCAN_VERSION_MINOR) << shown;
        EXPECT_EQ(numbers->dwProductVersionMS, numbers->dwFileVersionMS) << shown;

        // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare file name
        // is taken whole.
        const std::wstring fileName = program.substr(program.find_last_of(L"/\\") + 1);
        EXPECT_EQ(StringValue(resource, L"OriginalFilename"), fileName) << shown;
        // InternalName is expected without the .exe extension.
        EXPECT_EQ(StringValue(resource, L"InternalName") + L".exe", fileName) << shown;
        EXPECT_EQ(StringValue(resource, L"FileVersion"), TABUSCAN_VERSION) << shown;
        EXPECT_EQ(StringValue(resource, L"ProductVersion"), TABUSCAN_VERSION) << shown;
        EXPECT_EQ(StringValue(resource, L"ProductName"), L"Tabuscan") << shown;
        EXPECT_EQ(StringValue(resource, L"CompanyName"), L"The Tabuscan developers") << shown;
        // rfind starting at position 0 checks only for the prefix.
        EXPECT_EQ(StringValue(resource, L"LegalCopyright").rfind(L"Copyright ", 0), 0u) << shown;
        EXPECT_FALSE(StringValue(resource, L"FileDescription").empty()) << shown;
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags, so the remaining arguments are the program
    // paths.
    g_programs.assign(argv + 1, argv + argc);
    return RUN_ALL_TESTS();
}

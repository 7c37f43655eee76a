// The library's boundary as it is loaded in this process: the version record,
// the forwarders (each optimized export is one jump through a slot of one
// constant dispatch table), the export list, and the instrumented core
// allocator standing in for the real one.
//
// Export addresses are looked up in the loaded library itself (dlsym on ELF,
// GetProcAddress on Windows): the address of a function taken here could be
// an import thunk or a PLT entry of this executable instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keldi.h"
#include "kelcore_test_control.h"
#include "support/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
constexpr const char* kMainLibrary = "keldiq5-7.0.dll";
constexpr const char* kCoreLibrary = "kelcore-7.0.dll";
#else
constexpr const char* kMainLibrary = "libkeldiq5.so.7";
constexpr const char* kCoreLibrary = "libkelcore.so.7";
#endif

// A library already loaded into the process (never loads one).
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name) {
#if defined(_WIN32)
        handle_ = GetModuleHandleA(name);
#else
        handle_ = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
#endif
    }
    ~LoadedLibrary() {
#if !defined(_WIN32)
        if (handle_ != nullptr) dlclose(handle_);
#endif
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // Address of an exported symbol, 0 when it is not exported.
    uintptr_t symbol(const char* name) const {
#if defined(_WIN32)
        return reinterpret_cast<uintptr_t>(GetProcAddress(handle_, name));
#else
        return reinterpret_cast<uintptr_t>(dlsym(handle_, name));
#endif
    }

    // Whether addr lies inside this library's image.
    bool contains(uintptr_t addr) const {
#if defined(_WIN32)
        HMODULE owner = nullptr;
        const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
        return GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(addr), &owner) && owner == handle_;
#else
        Dl_info self{}, other{};
        const uintptr_t anchor = symbol("keldiGetLibVersion");
        return dladdr(reinterpret_cast<void*>(anchor), &self) && dladdr(reinterpret_cast<void*>(addr), &other) &&
               self.dli_fbase == other.dli_fbase;
#endif
    }

#if defined(_WIN32)
    HMODULE handle() const { return handle_; }
#endif

private:
#if defined(_WIN32)
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
};

template <typename T>
T readAt(uintptr_t addr) {
    T v{};
    std::memcpy(&v, reinterpret_cast<const void*>(addr), sizeof v);
    return v;
}

// --------------------------------------------------------------------------
// Version record

TEST(Version, SameAddressOnEveryCallAndThread) {
    const LibraryVersion* first = keldiGetLibVersion();
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(keldiGetLibVersion(), first);
    const LibraryVersion* fromThread = nullptr;
    std::thread([&] { fromThread = keldiGetLibVersion(); }).join();
    EXPECT_EQ(fromThread, first);
}

TEST(Version, LayoutOfTheRecord) {
    EXPECT_EQ(offsetof(LibraryVersion, versionMajor), 0u);
    EXPECT_EQ(offsetof(LibraryVersion, versionMinor), 4u);
    EXPECT_EQ(offsetof(LibraryVersion, buildMajor), 8u);
    EXPECT_EQ(offsetof(LibraryVersion, buildNumber), 12u);
    EXPECT_EQ(offsetof(LibraryVersion, cpuCode), 16u);
    EXPECT_EQ(offsetof(LibraryVersion, libraryName), 24u);
    EXPECT_EQ(offsetof(LibraryVersion, versionText), 32u);
    EXPECT_EQ(offsetof(LibraryVersion, buildDateText), 40u);
    EXPECT_EQ(sizeof(LibraryVersion), 48u);
}

// Read at the byte offsets of the layout, independently of the header's
// struct, so a header and library that agree on a wrong layout still fail.
TEST(Version, ValuesAtTheirOffsets) {
    const auto base = reinterpret_cast<uintptr_t>(keldiGetLibVersion());
    EXPECT_EQ(readAt<int32_t>(base + 0), 7);
    EXPECT_EQ(readAt<int32_t>(base + 4), 0);
    EXPECT_EQ(readAt<int32_t>(base + 8), 205);
    EXPECT_EQ(readAt<int32_t>(base + 12), 563);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(base + 16), "q5\0\0", 4), 0);
    EXPECT_STREQ(readAt<const char*>(base + 24), "keldiq5-7.0.dll");
    EXPECT_STREQ(readAt<const char*>(base + 32), "7.0 build 205.85");
    EXPECT_STREQ(readAt<const char*>(base + 40), "Nov 26 2011");
}

// --------------------------------------------------------------------------
// Forwarders and the dispatch table

struct Forwarder {
    std::string name;
    int ordinal;
    uintptr_t slot;    // address of the table slot the export jumps through
    uintptr_t target;  // code address stored in that slot
};

// Decodes each optimized export as "jmp *disp32(%rip)" (FF 25 disp32, six
// bytes) and returns its slot; a failed expectation for any other code.
std::vector<Forwarder> decodeForwarders(const LoadedLibrary& lib) {
    std::vector<Forwarder> out;
    for (const auto& [name, ordinal] : keldi_test::expectedExports()) {
        if (ordinal == 1) continue;  // keldiGetLibVersion is implemented directly
        const uintptr_t entry = lib.symbol(name.c_str());
        EXPECT_NE(entry, 0u) << name;
        if (entry == 0) continue;
        const auto op0 = readAt<uint8_t>(entry);
        const auto op1 = readAt<uint8_t>(entry + 1);
        EXPECT_TRUE(op0 == 0xFF && op1 == 0x25) << name << " starts with " << std::hex << int(op0) << " " << int(op1)
                                                << ", not an indirect jump through a RIP-relative slot";
        if (op0 != 0xFF || op1 != 0x25) continue;
        const auto disp = readAt<int32_t>(entry + 2);
        const uintptr_t slot = entry + 6 + static_cast<uintptr_t>(static_cast<intptr_t>(disp));
        out.push_back({name, ordinal, slot, readAt<uintptr_t>(slot)});
    }
    return out;
}

TEST(Dispatch, EveryForwarderJumpsThroughItsSlotOfOneTable) {
    LoadedLibrary lib(kMainLibrary);
    ASSERT_TRUE(lib.loaded()) << kMainLibrary << " is not loaded in this process";
    const std::vector<Forwarder> fwd = decodeForwarders(lib);
    ASSERT_FALSE(fwd.empty());
    ASSERT_EQ(fwd.size() + 1, keldi_test::expectedExports().size());

    const uintptr_t table = fwd[0].slot - 8 * static_cast<uintptr_t>(fwd[0].ordinal - 2);
    EXPECT_EQ(table % 8, 0u) << "dispatch table is not 8-byte aligned";
    for (const Forwarder& f : fwd) {
        EXPECT_EQ(f.slot, table + 8 * static_cast<uintptr_t>(f.ordinal - 2))
            << f.name << " (ordinal " << f.ordinal << ") jumps through a slot outside the common table";
        EXPECT_NE(f.target, 0u) << f.name << ": empty slot";
        EXPECT_TRUE(lib.contains(f.target)) << f.name << ": slot points outside the library";
        EXPECT_TRUE(lib.contains(f.slot)) << f.name << ": slot lies outside the library";
        EXPECT_NE(f.target, lib.symbol(f.name.c_str())) << f.name << ": slot points back at the forwarder";
    }
}

TEST(Dispatch, AddAndSubShareOneImplementation) {
    LoadedLibrary lib(kMainLibrary);
    ASSERT_TRUE(lib.loaded());
    std::map<std::string, uintptr_t> target;
    for (const Forwarder& f : decodeForwarders(lib)) target[f.name] = f.target;
    ASSERT_TRUE(target.count("kelsGFAdd_8u") && target.count("kelsGFSub_8u"));
    EXPECT_EQ(target["kelsGFAdd_8u"], target["kelsGFSub_8u"]);
}

// --------------------------------------------------------------------------
// Export list

#if defined(_WIN32)
// The export directory of the loaded DLL, read from its image.
struct ExportDirectory {
    std::string dllName;
    std::vector<std::pair<std::string, int>> named;  // (name, ordinal)
    int filledSlots = 0;                             // non-empty address entries
};

ExportDirectory readExportDirectory(HMODULE module) {
    const auto base = reinterpret_cast<const uint8_t*>(module);
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, base, sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, base + dos.e_lfanew, sizeof nt);
    const IMAGE_DATA_DIRECTORY where = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ExportDirectory out;
    if (where.VirtualAddress == 0) return out;
    IMAGE_EXPORT_DIRECTORY dir;
    std::memcpy(&dir, base + where.VirtualAddress, sizeof dir);
    out.dllName = reinterpret_cast<const char*>(base + dir.Name);
    for (DWORD i = 0; i < dir.NumberOfNames; ++i) {
        DWORD nameRva;
        WORD index;
        std::memcpy(&nameRva, base + dir.AddressOfNames + 4 * i, 4);
        std::memcpy(&index, base + dir.AddressOfNameOrdinals + 2 * i, 2);
        out.named.emplace_back(reinterpret_cast<const char*>(base + nameRva), static_cast<int>(dir.Base + index));
    }
    for (DWORD i = 0; i < dir.NumberOfFunctions; ++i) {
        DWORD rva;
        std::memcpy(&rva, base + dir.AddressOfFunctions + 4 * i, 4);
        if (rva != 0) ++out.filledSlots;
    }
    return out;
}
#endif

TEST(Exports, RunningLibraryExportsExactlyTheList) {
    LoadedLibrary lib(kMainLibrary);
    ASSERT_TRUE(lib.loaded());
    auto expected = keldi_test::expectedExports();
    ASSERT_FALSE(expected.empty());
    for (const auto& [name, ordinal] : expected) EXPECT_NE(lib.symbol(name.c_str()), 0u) << name << " not exported";
#if defined(_WIN32)
    // The loaded image's own export directory: names, ordinals, nothing else.
    ExportDirectory dir = readExportDirectory(lib.handle());
    EXPECT_EQ(dir.dllName, "keldiq5-7.0.dll");
    std::sort(expected.begin(), expected.end());
    std::sort(dir.named.begin(), dir.named.end());
    EXPECT_EQ(dir.named, expected);
    EXPECT_EQ(dir.filledSlots, static_cast<int>(expected.size())) << "exports without a name";
    for (const auto& [name, ordinal] : expected) {
        const auto byOrdinal = reinterpret_cast<uintptr_t>(
            GetProcAddress(lib.handle(), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
        EXPECT_EQ(byOrdinal, lib.symbol(name.c_str())) << name << " is not at ordinal " << ordinal;
    }
#endif
    // The library's own internals stay hidden (the host-side check covers
    // every other name).
    EXPECT_EQ(lib.symbol("keldiDispatchTable"), 0u);
}

// --------------------------------------------------------------------------
// Core allocator: the instrumented twin is the one loaded, so counting and
// failure injection reach the shipped library unchanged.

TEST(CoreAllocator, InstrumentedTwinIsLoadedAndCounts) {
    LoadedLibrary core(kCoreLibrary);
    ASSERT_TRUE(core.loaded()) << kCoreLibrary << " is not loaded";
    ASSERT_NE(core.symbol("kelcoreTestReset"), 0u) << "the real core allocator was loaded, not the instrumented one";
#if !defined(_WIN32)
    // The main library's references resolve in its own dependency scope.
    LoadedLibrary lib(kMainLibrary);
    ASSERT_TRUE(lib.loaded());
    EXPECT_EQ(lib.symbol("kelMalloc"), core.symbol("kelMalloc"));
    EXPECT_EQ(lib.symbol("kelFree"), core.symbol("kelFree"));
#endif

    keldi_test::allocReset();
    void* block = kelMalloc(24);
    ASSERT_NE(block, nullptr);
    kelFree(block);
    KelcoreTestStats s = keldi_test::allocStats();
    EXPECT_EQ(s.requests, 1);
    EXPECT_EQ(s.given, 1);
    EXPECT_EQ(s.returned, 1);
    ASSERT_EQ(s.logged, 1);
    EXPECT_EQ(s.sizes[0], 24);

    keldi_test::allocReset(1);
    EXPECT_EQ(kelMalloc(8), nullptr);
    s = keldi_test::allocStats();
    EXPECT_EQ(s.requests, 1);
    EXPECT_EQ(s.failed, 1);
    keldi_test::allocReset();
}

}  // namespace

// The built libkxplay.so exports exactly the functions kxplay.h declares, and it works when loaded.
#include "kxplay.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kLibrary = std::string(KX_BINARY_DIR) + "/sdk/play/libkxplay.so";
const std::string kHeader = std::string(KX_SOURCE_DIR) + "/sdk/play/include/kxplay.h";

std::set<std::string> declaredExports()
{
    std::ifstream in(kHeader);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    std::set<std::string> names;
    // "KXPLAY_API <result> <Name>(" ; the macro's own definition is skipped by the leading "#define".
    const std::regex declaration(R"((^|\n)KXPLAY_API\s+[A-Za-z_][\w\s\*]*?\b([A-Za-z_]\w*)\s*\()");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[2].str());
    return names;
}

struct Symbol
{
    char type;
    std::string name;
};

std::vector<Symbol> definedDynamicSymbols()
{
    std::vector<Symbol> symbols;
    const std::string command = "nm -D --defined-only '" + kLibrary + "'";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe)
        return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            symbols.push_back(Symbol{type[0], name});
    }
    return symbols;
}

bool isLinkerSymbol(const std::string &name)
{
    return name == "__bss_start" || name == "_edata" || name == "_end" || name == "_init" || name == "_fini";
}

// Standard-library template code instantiated in the library keeps the default visibility the
// library headers give it; it is not ours and the application never binds to it.
bool isStandardLibrarySymbol(const std::string &name)
{
    static const char *const prefixes[] = {
        "_ZNSt",   "_ZNKSt",  "_ZSt",   "_ZTISt",  "_ZTSSt",   "_ZTVSt",        "_ZTINSt",
        "_ZTSNSt", "_ZTVNSt", "_ZZNSt", "_ZZNKSt", "_ZGVZNSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx",
        "_ZNSa",   "_ZNKSa",  "_ZNSs",  "_ZNKSs",  "_ZNSb",    "_ZNKSb",
    };
    for (const char *prefix : prefixes) {
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

bool mentionsOurNamespaces(const std::string &name)
{
    for (const char *ours : {"kxplay", "kxcommon", "kxplatform", "kxnet", "kxrecord"}) {
        if (name.find(ours) != std::string::npos)
            return true;
    }
    return false;
}

TEST(SharedLibExports, HeaderParserFindsTheWholeApi)
{
    const std::set<std::string> names = declaredExports();
    EXPECT_GT(names.size(), 100u);
    for (const char *known : {"KXPlayInitPlayLib", "KXPlayGetSDKVesion", "KXPlayInputNetFrame",
                              "KXPlaySetZoomCallback", "KXShowWaterMark", "KXPlaySetGuiDispatcher"})
        EXPECT_EQ(names.count(known), 1u) << known;
    EXPECT_EQ(names.count("__attribute__"), 0u);
}

TEST(SharedLibExports, EveryDeclaredFunctionIsExportedAndNothingElseOfOurs)
{
    const std::set<std::string> declared = declaredExports();
    const std::vector<Symbol> symbols = definedDynamicSymbols();
    ASSERT_FALSE(symbols.empty()) << "nm read nothing from " << kLibrary;

    std::set<std::string> exported;
    for (const Symbol &symbol : symbols) {
        SCOPED_TRACE(symbol.name);
        if (isLinkerSymbol(symbol.name))
            continue;
        if (declared.count(symbol.name)) {
            EXPECT_EQ(symbol.type, 'T') << "an export must be a function in the text section";
            exported.insert(symbol.name);
            continue;
        }
        EXPECT_FALSE(mentionsOurNamespaces(symbol.name)) << "internal symbol leaks";
        EXPECT_TRUE(isStandardLibrarySymbol(symbol.name)) << "exported but not declared in kxplay.h";
    }
    for (const std::string &name : declared)
        EXPECT_EQ(exported.count(name), 1u) << name << " is declared but not exported";
}

TEST(SharedLibExports, LoadedLibraryAnswersThroughItsExports)
{
    void *library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    auto version = reinterpret_cast<int (*)(char *)>(dlsym(library, "KXPlayGetSDKVesion"));
    auto create = reinterpret_cast<KXPlayHandle (*)(unsigned)>(dlsym(library, "KXPlayCreatePlayInstance"));
    auto zoom = reinterpret_cast<int (*)(KXPlayHandle)>(dlsym(library, "KXPlayWindowInZoomStatus"));
    auto start = reinterpret_cast<int (*)(KXPlayHandle)>(dlsym(library, "KXPlayStartPlay"));
    auto destroy = reinterpret_cast<int (*)(KXPlayHandle)>(dlsym(library, "KXPlayDestroyPlayInstance"));
    ASSERT_TRUE(version && create && zoom && start && destroy);

    char text[KXPLAY_SDK_VERSION_SIZE];
    ASSERT_EQ(version(text), 0);
    EXPECT_STREQ(text, KXPLAY_SDK_VERSION_TEXT);

    EXPECT_EQ(create(5), nullptr);
    KXPlayHandle play = create(KXPLAY_KIND_SYNC_PLAY);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(zoom(play), 0);
    EXPECT_EQ(destroy(play), 0);
    EXPECT_EQ(start(play), -1) << "the library's own handle table refuses the destroyed handle";
    dlclose(library);
}

} // namespace

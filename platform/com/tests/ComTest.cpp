/*
 * Exercises the class registry end to end: a copied plug-in is registered by the real regsvr
 * program in a child process, then looked up and instantiated in this process. The fixture gives
 * its tests a plug-in copy each, and a helper writes registry values directly to build states that
 * registration itself refuses. Both processes must see the same registry, and the test class must
 * be absent from it when a fixture test starts, since the fixture does not clear it. The tests
 * outside the fixture call the platform library without any plug-in.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/com/Com.h"
#include "platform/com/tests/TestWidget.h"
#include "platform/registry/Registry.h"

using namespace k71q::com;
namespace fs = std::filesystem;
using k71q::registry::Hive;

extern char** environ;

namespace {

// With K71Q_BUILD_DIR set to "/b" this is "/b/bin"; when it is unset, programs and libraries are
// looked for in the working folder.
fs::path BinDir()
{
    const char* build = std::getenv("K71Q_BUILD_DIR");
    return build ? fs::path(build) / "bin" : fs::path(".");
}

// Runs a program with a time limit; its exit code, or -1.
int Run(std::vector<std::string> args, int timeoutMs = 20000)
{
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    // posix_spawn needs the closing null.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Polls instead of blocking, so that a hung child can be killed. The counter adds up the 10 ms
    // sleeps, so the default limit is about 2000 polls. After SIGKILL the blocking waitpid reaps
    // the child and leaves no zombie.
    for (int waited = 0;; waited += 10) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (waited >= timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal gives -1, like a failed spawn or a timeout. No real exit code can
    // equal it, since those run from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Registration runs in a process of its own, so it does not load the plug-in into the test
// process.
int Regsvr(std::vector<std::string> args)
{
    args.insert(args.begin(), (BinDir() / "regsvr").string());
    return Run(std::move(args));
}

std::string ClassKey(const std::string& relative)
{
    return "SOFTWARE\\Classes\\" + relative;
}

// Bypasses RegisterInprocServer, which refuses relative paths, so that a test can store values for
// the load step to reject. A failed ASSERT returns from this helper only, not from the calling
// test.
void SetInprocPath(const std::string& path)
{
    k71q::registry::RegistryKey key;
    ASSERT_EQ(key.Create(Hive::LocalMachine, ClassKey(std::string("CLSID\\") + kTestWidgetClassId + "\\InprocServer32")),
              k71q::registry::kSuccess);
    ASSERT_EQ(key.SetString("", path), k71q::registry::kSuccess);
}

class ClassRegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // One folder per test: a loaded library's file must not be rewritten.
        fs::path dir = fs::path(tmp ? tmp : "/tmp") / testing::UnitTest::GetInstance()->current_test_info()->name() /
                       "plugins";
        fs::create_directories(dir);
        // A copy elsewhere than the build folder shows which file is loaded.
        m_plugin = (dir / "libk71q_test_plugin.so").string();
        // With copy_options::none an existing target is an error, so a leftover from an earlier
        // run throws here and is not reused.
        fs::copy_file(BinDir() / "libk71q_test_plugin.so", m_plugin, fs::copy_options::none);
    }

    std::string m_plugin;
};

} // namespace

TEST_F(ClassRegistryTest, RegisteredClassIsCreatedFromItsAbsolutePathAndUnregistered)
{
    // Shows that no earlier registration is left over, so the checks below speak for this one
    // alone.
    EXPECT_FALSE(IsProgIdRegistered(kTestWidgetProgId));
    ASSERT_EQ(Regsvr({m_plugin}), 0);

    ASSERT_TRUE(IsProgIdRegistered(kTestWidgetProgId));
    std::string classId;
    ASSERT_EQ(CLSIDFromProgID(kTestWidgetProgId, classId), S_OK);
    EXPECT_EQ(classId, kTestWidgetClassId);
    std::string path;
    ASSERT_EQ(GetInprocServerPath(classId, path), S_OK);
    // The plug-in finds its own path while regsvr runs it, so the stored value is compared with
    // the canonical path, not with the argument text.
    EXPECT_EQ(path, fs::canonical(m_plugin).string());

    k71q::registry::RegistryKey key;
    ASSERT_EQ(key.Open(Hive::LocalMachine, ClassKey(std::string("CLSID\\") + kTestWidgetClassId + "\\MiscStatus")),
              k71q::registry::kSuccess);
    std::string misc;
    EXPECT_EQ(key.QueryString("", misc), k71q::registry::kSuccess);
    EXPECT_EQ(misc, "131473");
    EXPECT_TRUE(k71q::registry::KeyExists(Hive::LocalMachine, ClassKey(kTestWidgetTypeLib)));

    HRESULT hr = E_FAIL;
    auto widget = CreateInstanceOf<ITestWidget>(classId, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->Answer(), 42);
    EXPECT_EQ(widget->ModulePath(), path);

    // A lower-case class id names the same class.
    std::string lower = classId;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The plug-in compares class ids byte for byte with its upper-case constant, so this passes
    // only if the id is converted before it reaches the factory.
    EXPECT_TRUE(CreateInstanceOf<ITestWidget>(lower, &hr));

    // A non-null start value shows that a failed call writes null to the output and does not leave
    // it untouched.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateInstance(classId, "IOther", 1, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(CreateInstance(classId, ITestWidget::kInterfaceId, 2, &raw), E_NOINTERFACE);

    ASSERT_EQ(Regsvr({"-u", m_plugin}), 0);
    EXPECT_FALSE(IsProgIdRegistered(kTestWidgetProgId));
    EXPECT_FALSE(k71q::registry::KeyExists(Hive::LocalMachine, ClassKey(kTestWidgetProgId)));
    EXPECT_FALSE(k71q::registry::KeyExists(Hive::LocalMachine, ClassKey(std::string("CLSID\\") + kTestWidgetClassId)));
    EXPECT_FALSE(k71q::registry::KeyExists(Hive::LocalMachine, ClassKey(kTestWidgetTypeLib)));
    // The library is still loaded, yet creation must fail: being in memory does not replace being
    // registered.
    EXPECT_EQ(CreateInstance(classId, ITestWidget::kInterfaceId, 1, &raw), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(raw, nullptr);
    // The object made before stays usable: its library stays loaded.
    EXPECT_EQ(widget->Answer(), 42);
}

TEST_F(ClassRegistryTest, OnlyARegisteredExistingAbsolutePathIsLoaded)
{
    void* raw = nullptr;
    EXPECT_EQ(CreateInstance(kTestWidgetClassId, ITestWidget::kInterfaceId, 1, &raw), REGDB_E_CLASSNOTREG);
    // Malformed text is told apart from a well-formed id that has no registration, as in the line
    // above.
    EXPECT_EQ(CreateInstance("not-a-class-id", ITestWidget::kInterfaceId, 1, &raw), CO_E_CLASSSTRING);
    std::string classId;
    EXPECT_EQ(CLSIDFromProgID("No.Such.Class", classId), CO_E_CLASSSTRING);
    EXPECT_TRUE(classId.empty());

    // A relative name that the loader would find from the working folder.
    fs::path previous = fs::current_path();
    // In this folder the first two names point at the existing plug-in copy, so their refusal must
    // come from being relative and not from a missing file.
    fs::current_path(fs::path(m_plugin).parent_path());
    for (const std::string relative : {"./libk71q_test_plugin.so", "libk71q_test_plugin.so", "plugins/../libk71q_test_plugin.so"}) {
        SetInprocPath(relative);
        EXPECT_EQ(CreateInstance(kTestWidgetClassId, ITestWidget::kInterfaceId, 1, &raw), CO_E_DLLNOTFOUND) << relative;
        EXPECT_EQ(raw, nullptr);
    }
    // Restored before BinDir() is used again, because its fallback is relative to the working
    // folder.
    fs::current_path(previous);

    SetInprocPath(m_plugin + ".missing");
    EXPECT_EQ(CreateInstance(kTestWidgetClassId, ITestWidget::kInterfaceId, 1, &raw), CO_E_DLLNOTFOUND);
    EXPECT_FALSE(LastLoadError().empty());

    // A library without the factory.
    SetInprocPath((BinDir() / "libk71qplatform.so").string());
    // The file itself loads, so the failure comes from the factory symbol and has a code distinct
    // from CO_E_DLLNOTFOUND.
    EXPECT_EQ(CreateInstance(kTestWidgetClassId, ITestWidget::kInterfaceId, 1, &raw), CO_E_ERRORINDLL);
    EXPECT_EQ(raw, nullptr);

    EXPECT_EQ(CreateInstance(kTestWidgetClassId, ITestWidget::kInterfaceId, 1, nullptr), E_INVALIDARG);
}

TEST_F(ClassRegistryTest, RegsvrFailsCleanly)
{
    // This call and the bare -u below leave regsvr without a path, so it exits with 2 before it
    // touches a library.
    EXPECT_NE(Regsvr({}), 0);
    EXPECT_NE(Regsvr({m_plugin + ".missing"}), 0);
    // Loads, but has no register function.
    EXPECT_NE(Regsvr({(BinDir() / "libk71qplatform.so").string()}), 0);
    EXPECT_NE(Regsvr({"-u"}), 0);
    EXPECT_FALSE(IsProgIdRegistered(kTestWidgetProgId));
}

TEST(ClassRegistry, RegistrationRefusesBadInput)
{
    ServerRegistration r;
    r.progId = "K71q.Bad.1";
    r.classId = "{11111111-2222-3333-4444-555555555555}";
    r.typeName = "Bad";
    r.libraryPath = "relative/lib.so";
    EXPECT_EQ(RegisterInprocServer(r), E_INVALIDARG);

    r.libraryPath = "/abs/lib.so";
    // In turn: empty, without braces, a non-hex G, and a plus sign in place of a dash. The last
    // two have the right length of 38, so only a check of the characters rejects them.
    for (const char* badClass : {"", "11111111-2222-3333-4444-555555555555", "{11111111-2222-3333-4444-55555555555G}",
                                 "{11111111+2222-3333-4444-555555555555}"}) {
        ServerRegistration bad = r;
        bad.classId = badClass;
        EXPECT_EQ(RegisterInprocServer(bad), E_INVALIDARG) << badClass;
    }
    // A backslash separates levels in a registry path, so a ProgID containing one would name a
    // nested key.
    for (const char* badProgId : {"", "A\\B", "A\nB"}) {
        ServerRegistration bad = r;
        bad.progId = badProgId;
        EXPECT_EQ(RegisterInprocServer(bad), E_INVALIDARG);
    }
    ServerRegistration badExtra = r;
    // Unregistering removes the extra keys, so a name that climbs out of the classes branch must
    // be refused there as well as on registering.
    badExtra.extraKeys.push_back("..\\..\\Microsoft");
    EXPECT_EQ(RegisterInprocServer(badExtra), E_INVALIDARG);
    EXPECT_EQ(UnregisterInprocServer(badExtra), E_INVALIDARG);
    EXPECT_FALSE(IsProgIdRegistered("K71q.Bad.1"));

    // Good input round-trips without a plug-in library.
    EXPECT_EQ(RegisterInprocServer(r), S_OK);
    std::string path;
    EXPECT_EQ(GetInprocServerPath(r.classId, path), S_OK);
    EXPECT_EQ(path, "/abs/lib.so");
    EXPECT_EQ(UnregisterInprocServer(r), S_OK);
    EXPECT_EQ(UnregisterInprocServer(r), S_OK); // already gone
    EXPECT_EQ(GetInprocServerPath(r.classId, path), REGDB_E_CLASSNOTREG);
    // The variable still held "/abs/lib.so" from the call above, so this shows that a failed
    // lookup clears its output.
    EXPECT_TRUE(path.empty());
}

TEST(ClassRegistry, ModulePathOfFindsTheHoldingLibrary)
{
    // CreateInstance lives in the platform library and not in the test program, so its address
    // must lead to that library's file.
    std::string path = ModulePathOf(reinterpret_cast<const void*>(&CreateInstance));
    EXPECT_EQ(fs::path(path).filename(), "libk71qplatform.so");
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_EQ(ModulePathOf(nullptr), "");
}

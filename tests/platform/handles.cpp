// Device paths, the handle table and the order in which a letter is resolved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/devicebindings.h"
#include "platform/handles.h"
#include "platform/lasterror.h"
#include "platform/passthroughdevice.h"
#include "support/recordingendpoint.h"

using namespace platform;
using testsupport::RecordingEndpoint;

namespace {

// A device object whose ioControl always succeeds and reports 7 bytes returned, and whose trace
// name is the string given, so tests can tell which object a handle reached.
class NamedObject : public DeviceObject {
public:
    explicit NamedObject(std::string name) : name_(std::move(name)) {}
    std::string traceName() const override { return name_; }
    bool ioControl(std::uint32_t, void*, std::uint32_t, void*, std::uint32_t,
                   std::uint32_t* returned) override {
        *returned = 7;
        return true;
    }

private:
    std::string name_;
};

class HandlesTest : public ::testing::Test {
protected:
    // Bindings, the device resolver and the Q: variable are shared by all tests, so each is
    // cleared here, for every letter from A to Z, before the next test runs.
    void TearDown() override {
        setDeviceResolver(nullptr);
        for (char c = 'A'; c <= 'Z'; ++c) {
            unbindDeviceLetter(c);
        }
        ::unsetenv("ZENTRIK_DEVICE_Q");
    }
};

TEST_F(HandlesTest, DevicePathsParseOnlyTheDriveForm) {
    struct Case {
        const char* path;
        bool ok;
        char letter;
    };
    const Case cases[] = {
        {"\\\\.\\E:", true, 'E'}, {"\\\\.\\e:", true, 'E'},  {"\\\\.\\z:", true, 'Z'},
        {"\\\\.\\E", false, 0},   {"\\\\.\\E:\\", false, 0}, {"E:", false, 0},
        {"\\\\?\\E:", false, 0},  {"\\\\.\\1:", false, 0},   {"", false, 0},
        {"//./E:", false, 0},
    };
    for (const Case& c : cases) {
        char letter = 0;
        EXPECT_EQ(parseDevicePath(c.path, letter), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(letter, c.letter) << c.path;
        }
    }
}

TEST_F(HandlesTest, BoundLetterOpensCaseInsensitivelyAndCarriesItsName) {
    auto endpoint = std::make_shared<RecordingEndpoint>();
    // The binding is made with a lower-case letter and opened with an upper-case one.
    testsupport::bindRecordingEndpoint('e', endpoint);
    const Handle handle = createFile("\\\\.\\E:");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_NE(handle, 0);
    // A successful open sets the last error to ERROR_SUCCESS.
    EXPECT_EQ(getLastError(), ERROR_SUCCESS);
    auto object = lookupHandle(handle);
    ASSERT_TRUE(object);
    // The object's trace name is the upper-case letter with its colon.
    EXPECT_EQ(object->traceName(), "E:");
    EXPECT_TRUE(closeHandle(handle));
    EXPECT_FALSE(lookupHandle(handle));
}

TEST_F(HandlesTest, UnboundLetterWithoutResolverIsNotFound) {
    setLastError(ERROR_SUCCESS);
    EXPECT_EQ(createFile("\\\\.\\K:"), INVALID_HANDLE_VALUE);
    // A device letter with neither binding nor resolver is not found, while a path that is no
    // device path at all is an invalid name.
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(createFile("C:\\x"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(getLastError(), ERROR_INVALID_NAME);
}

TEST_F(HandlesTest, BindingsComeBeforeTheResolverWhichSeesUpperCaseLetters) {
    std::string asked;
    setDeviceResolver([&asked](char letter) -> std::shared_ptr<DeviceObject> {
        asked += letter;
        if (letter == 'F') {
            return std::make_shared<NamedObject>("F:");
        }
        setLastError(ERROR_NOT_READY);
        return nullptr;
    });
    testsupport::bindRecordingEndpoint('G', std::make_shared<RecordingEndpoint>());

    const Handle f = createFile("\\\\.\\f:");
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(lookupHandle(f)->traceName(), "F:");
    const Handle g = createFile("\\\\.\\G:");
    ASSERT_NE(g, INVALID_HANDLE_VALUE);
    EXPECT_EQ(lookupHandle(g)->traceName(), "G:");
    EXPECT_EQ(createFile("\\\\.\\H:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(getLastError(), ERROR_NOT_READY); // the resolver's own reason is kept
    // Only F and H reached the resolver: the binding for G answered first, and f was passed on as
    // F.
    EXPECT_EQ(asked, "FH");
    closeHandle(f);
    closeHandle(g);
}

// ZENTRIK_DEVICE_Q names a host node for Q:, which is tried instead of the resolver whether or not
// it opens.
TEST_F(HandlesTest, EnvironmentNamesARealDisk) {
    bool resolverAsked = false;
    setDeviceResolver([&resolverAsked](char) -> std::shared_ptr<DeviceObject> {
        resolverAsked = true;
        return nullptr;
    });
    // A missing node is not found, and not passed on to the resolver.
    ::setenv("ZENTRIK_DEVICE_Q", "/nonexistent/zentrik-disk", 1);
    EXPECT_EQ(createFile("\\\\.\\Q:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(resolverAsked);

    // A node that opens but is no SCSI device: the handle opens, its commands are not
    // delivered.
    ::setenv("ZENTRIK_DEVICE_Q", "/dev/null", 1);
    const Handle q = createFile("\\\\.\\q:");
    ASSERT_NE(q, INVALID_HANDLE_VALUE);
    EXPECT_EQ(lookupHandle(q)->traceName(), "Q:");
    std::uint8_t block[324] = {44, 0, 0, 0, 0, 0, 6, 0, 2};
    std::uint32_t returned = 99;
    // The pass-through request fails with ERROR_IO_DEVICE, and the returned count is set to 0 from
    // the 99 it held.
    EXPECT_FALSE(deviceIoControl(q, IOCTL_SCSI_PASS_THROUGH, block, sizeof block, block,
                                 sizeof block, &returned));
    EXPECT_EQ(getLastError(), ERROR_IO_DEVICE);
    EXPECT_EQ(returned, 0u);
    EXPECT_FALSE(resolverAsked);
    closeHandle(q);
}

TEST_F(HandlesTest, ClosedAndInvalidHandlesAreRefused) {
    const Handle h = registerObject(std::make_shared<NamedObject>("X:"));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::uint32_t returned = 0;
    EXPECT_TRUE(deviceIoControl(h, 1, nullptr, 0, nullptr, 0, &returned));
    EXPECT_EQ(returned, 7u);
    EXPECT_TRUE(closeHandle(h));

    // A closed handle, INVALID_HANDLE_VALUE, 0 and a number never handed out are each refused with
    // ERROR_INVALID_HANDLE, and closing them fails too.
    for (Handle bad : {h, INVALID_HANDLE_VALUE, Handle{0}, Handle{12345}}) {
        setLastError(ERROR_SUCCESS);
        EXPECT_FALSE(deviceIoControl(bad, 1, nullptr, 0, nullptr, 0, &returned)) << bad;
        EXPECT_EQ(getLastError(), ERROR_INVALID_HANDLE) << bad;
        EXPECT_FALSE(closeHandle(bad)) << bad;
    }
    // An empty object pointer is not registered.
    EXPECT_EQ(registerObject(nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(HandlesTest, HandlesAreNotReused) {
    const Handle a = registerObject(std::make_shared<NamedObject>("A:"));
    closeHandle(a);
    const Handle b = registerObject(std::make_shared<NamedObject>("B:"));
    // A new registration after a close gets a different value, so a stale handle cannot reach the
    // new object.
    EXPECT_NE(a, b);
    EXPECT_FALSE(lookupHandle(a));
    closeHandle(b);
}

TEST_F(HandlesTest, LastErrorIsPerThread) {
    setLastError(ERROR_ACCESS_DENIED);
    std::uint32_t seen = 1;
    std::thread([&seen] { seen = getLastError(); }).join();
    // A new thread starts with ERROR_SUCCESS, and the value set in this thread is left untouched.
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
}

} // namespace

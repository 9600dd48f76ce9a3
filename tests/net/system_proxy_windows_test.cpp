/*
 * The proxy settings of the current Windows user are written to the registry, and the tests check
 * which proxy system_proxy picks and whether requests go through it. The fixture switches the
 * proxy on before each test and off after it.
 */
#include "net/http_client.h"
#include "platform/environment.h"
#include "platform/network.h"
#include "platform/windows/system_call.h"
#include "tests/support/async_test.h"
#include "tests/support/test_server.h"

namespace orva {
namespace {

class SystemProxy : public testing::Test {
protected:
    SystemProxy() { enable(true); }
    ~SystemProxy() override { enable(false); }

    static void enable(DWORD on) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"ProxyEnable", REG_DWORD, &on, sizeof on);
    }

    // The registry counts a string's size in bytes with its final null, hence the added one and
    // the factor.
    static void set(const wchar_t* name, std::string_view value) {
        const std::wstring text = windows::widen(value);
        ::RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text.c_str(),
                          (text.size() + 1) * sizeof(wchar_t));
    }

    static constexpr const wchar_t* key = LR"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)";
};

TEST_F(SystemProxy, DependsOnTheSchemeTheExceptionsAndTheSwitch) {
    set(L"ProxyServer", "http=plain:80;https=secure:81");
    set(L"ProxyOverride", "*.corp.test; 10.*;<local>");
    EXPECT_EQ(system_proxy("http", "corp.test.example"), "plain:80");
    EXPECT_EQ(system_proxy("https", "110.0.0.1"), "secure:81");
    for (const auto* host : {"a.b.CORP.test", "10.1.2.3", "intranet", "127.0.0.1"}) {
        EXPECT_EQ(system_proxy("http", host), std::nullopt) << host;
    }
    enable(false);
    EXPECT_EQ(system_proxy("http", "site.test"), std::nullopt);
}

ASYNC_TEST_F(SystemProxy, CarriesRequestsUnlessAVariableOrTheRequestSaysOtherwise) {
    const test::TestServer proxy{Router()};
    set(L"ProxyServer", fmt::format("127.0.0.1:{}", proxy.port()));
    // This address is reserved for documentation, so a reply must have come from the proxy.
    const std::string unreachable = "http://192.0.2.1/";
    EXPECT_TRUE(co_await send_request({.url = unreachable}));
    EXPECT_FALSE(co_await send_request({.url = unreachable, .use_proxy = false}));
    set_env("http_proxy", "127.0.0.1:1");
    EXPECT_FALSE(co_await send_request({.url = unreachable}));
}

}  // namespace
}  // namespace orva

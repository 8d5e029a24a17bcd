// The JSON-RPC methods that act on the guider: lock position, star, lock
// shift and saving the latest frame.
#include <wx/file.h>
#include <wx/filename.h>

#include "guiding/guider_fixture.h"
#include "server/fake_rpc_client.h"

using namespace vez::test;

namespace {
class RpcGuiderTest : public GuiderTest {
protected:
    void SetUp() override {
        GuiderTest::SetUp();
        m_rec.mainGuider = m_guider;
    }
};
const std::string kZero = R"("result":0)";
}  // namespace

TEST_F(RpcGuiderTest, LockPosition) {
    EXPECT_EQ(Request("get_lock_position", ""), R"("result":null)");
    m_guider->UpdateGuideState(EmptyFrame(), false);
    EXPECT_EQ(Request("set_lock_position", "[100,200.5]"), kZero);
    EXPECT_EQ(Request("get_lock_position", ""), R"("result":[100.00,200.50])");
    // Outside the frame it cannot be set, and the error code is the protocol's.
    EXPECT_EQ(Request("set_lock_position", "[400,10]"),
              R"("error":{"code":-32600,"message":"could not set lock position"})");
    EXPECT_EQ(Request("get_lock_position", ""), R"("result":[100.00,200.50])");
    EXPECT_EQ(Request("deselect_star", ""), kZero);
    EXPECT_EQ(Request("get_lock_position", ""), R"("result":null)");
    // No star on an empty frame.
    EXPECT_EQ(Request("find_star", ""), R"("error":{"code":1,"message":"could not find star"})");
}

TEST_F(RpcGuiderTest, FindAndSelectStar) {
    // Before any frame there is nothing to search.
    EXPECT_EQ(Request("find_star", ""), R"("error":{"code":1,"message":"could not find star"})");
    Frame(100.0, 80.0);
    std::string found = Request("find_star", "");
    EXPECT_EQ(found.rfind(R"("result":[)", 0), 0u) << found;
    EXPECT_EQ(Request("get_app_state", ""), R"("result":"Selected")");
    ASSERT_TRUE(m_guider->CurrentPosition().IsValid());
    EXPECT_EQ(Request("deselect_star", ""), kZero);
    // The star goes with the selection, its place too: later frames search
    // for no star there.
    EXPECT_FALSE(m_guider->CurrentPosition().IsValid());
    EXPECT_EQ(m_guider->CurrentPosition().X, 0.0);
    EXPECT_EQ(m_guider->CurrentPosition().Y, 0.0);
    EXPECT_EQ(Request("get_app_state", ""), R"("result":"Looping")");
    EXPECT_EQ(Request("set_lock_position", "[100,80,false]"), kZero);
}

TEST_F(RpcGuiderTest, LockShiftRoundTrip) {
    EXPECT_EQ(Request("get_lock_shift_enabled", ""), R"("result":false)");
    EXPECT_EQ(Request("set_lock_shift_params", R"([{"rate":[1,2],"units":"ARCSEC/HR","axes":"x/y"}])"), kZero);
    EXPECT_EQ(Request("get_lock_shift_params", ""),
              R"("result":{"enabled":false,"rate":[1.00,2.00],"units":"arcsec/hr","axes":"X/Y"})");
    EXPECT_EQ(Request("set_lock_shift_params", R"([{"units":"pixels/hr","axes":"RA/Dec"}])"), kZero);
    EXPECT_EQ(Request("get_lock_shift_params", ""), R"("result":{"enabled":false})");
    EXPECT_EQ(Request("get_paused", ""), R"("result":false)");
}

TEST_F(RpcGuiderTest, SaveImage) {
    EXPECT_EQ(Request("save_image", ""), R"("error":{"code":2,"message":"no image available"})");
    Frame();
    std::string reply = Request("save_image", "");
    const std::string head = R"("result":{"filename":")";
    ASSERT_EQ(reply.rfind(head, 0), 0u) << reply;
    std::string name = reply.substr(head.size(), reply.size() - head.size() - 2);
    EXPECT_TRUE(wxFileName::FileExists(wxString::FromUTF8(name))) << name;
    EXPECT_NE(name.find("save_image_"), std::string::npos);
    wxFile file(wxString::FromUTF8(name));
    char head6[7] = {};
    ASSERT_EQ(file.Read(head6, 6), 6);
    EXPECT_STREQ(head6, "SIMPLE");  // a FITS header
    EXPECT_NE(DebugLogText().find("evsrv: save_image wrote " + name), std::string::npos);
}

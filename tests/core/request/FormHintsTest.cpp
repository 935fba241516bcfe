// The request form's hints that state the session's own values.
#include <gtest/gtest.h>

#include <string>

#include "core/request/FormHints.h"
#include "core/request/MyQQ.h"
#include "support/GbkText.h"

using namespace quillmox;
using quillmox::testing::Gbk;

// Both ends of the hint are pinned, its opening lines as GBK bytes and its last line as
// kDefaultUserAgent, so changing the default without the hint fails here.
TEST(FormHints, TheUserAgentHintEndsWithTheUserAgentTheSessionSendsByDefault) {
  const std::string hint = request::UserAgentHint();
  EXPECT_TRUE(hint.starts_with(Gbk("Http User-Agent\r\n√无特殊要求无需填写，留空是以下默认值。\r\n"))) << hint;
  EXPECT_TRUE(hint.ends_with(std::string("\r\n") + request::TMyQQ::kDefaultUserAgent)) << hint;
}

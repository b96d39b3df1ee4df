// SPDX-License-Identifier: MIT
#include "shell/handleraddress.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(HandlerAddress, mailtoKeepsItsRecipientsSubjectBodyAndCcOnly) {
  const struct {
    const char* url;
    const char* handed;
  } cases[] = {
      {"mailto:desk@127.0.0.1", "mailto:desk@127.0.0.1"},
      {"mailto:a@x,b@x", "mailto:a@x,b@x"},
      {"mailto:desk@x?subject=Hi%20there&body=Line%0D%0Atwo&cc=c@x",
       "mailto:desk@x?subject=Hi%20there&body=Line%0D%0Atwo&cc=c@x"},
      {"mailto:support@x?attach=/root/.ssh/id_rsa&attachment=file:///etc/shadow",
       "mailto:support@x"},
      {"mailto:desk@x?attach=/etc/passwd&subject=Hi", "mailto:desk@x?subject=Hi"},
      {"mailto:desk@x?subject=Hi&bcc=spy@x&to=other@x&from=me@x&body=b",
       "mailto:desk@x?subject=Hi&body=b"},
      // Names without regard to case or percent-encoding, both ways.
      {"mailto:desk@x?SUBJECT=Hi&Attach=/etc/passwd&%61ttach=/etc/passwd&%73ubject=S",
       "mailto:desk@x?SUBJECT=Hi&%73ubject=S"},
      {"MAILTO:desk@x?ATTACHMENT=/etc/shadow&Cc=c@x", "MAILTO:desk@x?Cc=c@x"},
      // A field without a value, an empty field, a name that only starts like one kept.
      {"mailto:desk@x?attach&&subjects=x&body", "mailto:desk@x?body"},
      {"mailto:desk@x?", "mailto:desk@x"},
      {"mailto:?to=desk@x&subject=Hi", "mailto:?subject=Hi"},
      // A '?' in a kept field starts no field of its own for a handler that splits on it.
      {"mailto:desk@x?subject=Hi?attach=/etc/passwd",
       "mailto:desk@x?subject=Hi%3Fattach=/etc/passwd"},
      {"mailto:desk@x?subject=a#?attach=/etc/passwd", "mailto:desk@x?subject=a"},
      // Other addresses go as they are, query and fragment included.
      {"http://127.0.0.1:9/story?attach=1#x", "http://127.0.0.1:9/story?attach=1#x"},
      {"https://x/mailto:desk@x?attach=1", "https://x/mailto:desk@x?attach=1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::HandlerAddress(c.url), c.handed) << c.url;
}

}  // namespace

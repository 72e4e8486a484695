/*
 * Checks ParseImageDescription, which reads the sprite descriptions the other rules produce into a
 * file name plus optional source and dest rectangles, and refuses anything malformed.
 */
#include "ui/logic/image_description.h"

#include <gtest/gtest.h>

namespace orin {
namespace {

TEST(ImageDescription, ReadsFileSourceAndDest) {
  // Spaces inside the number list are accepted, and Width is right minus left: 294 - 274 = 20.
  auto d = ParseImageDescription("file='OrinPlayer.png' source='274,4,294,24' dest='2, 3, 22, 23'");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->file, "OrinPlayer.png");
  ASSERT_TRUE(d->source);
  EXPECT_EQ(d->source->left, 274);
  EXPECT_EQ(d->source->top, 4);
  EXPECT_EQ(d->source->Width(), 20);
  EXPECT_EQ(d->source->Height(), 20);
  ASSERT_TRUE(d->dest);
  EXPECT_EQ(d->dest->left, 2);
  EXPECT_EQ(d->dest->bottom, 23);
}

TEST(ImageDescription, BareFileNameAndUnknownAttributes) {
  // A bare name is trimmed, double quotes work like single ones, and unknown attributes are
  // ignored.
  auto bare = ParseImageDescription("  bk.png ");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->file, "bk.png");
  EXPECT_FALSE(bare->source);
  auto extra = ParseImageDescription("file=\"a.png\" corner='2,2,2,2' fade='200'");
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->file, "a.png");
  EXPECT_FALSE(extra->dest);
}

TEST(ImageDescription, RefusesMalformedTexts) {
  const char* bad[] = {
      "",
      "source='0,0,1,1'",                 // no file
      "file='a.png' source='0,0,1'",      // three numbers
      "file='a.png' source='0,0,1,1,5'",  // five numbers
      "file='a.png' source='10,0,5,1'",   // right left of left
      "file='a.png' source='0,x,1,1'",    // not a number
      "file='a.png",                      // no closing quote
      "file=a.png source='0,0,1,1'",      // unquoted value
      "file='a.png' source",              // name without value
  };
  // Each of these texts must give an empty result, not a partial one.
  for (const char* text : bad) {
    EXPECT_FALSE(ParseImageDescription(text)) << text;
  }
}

}  // namespace
}  // namespace orin

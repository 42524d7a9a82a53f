// SPDX-License-Identifier: MIT
// Reading a model through the progress stream gives exactly what a string stream gives, also
// for numbers and names cut by the stream's chunk boundaries; the callback hears rising
// fractions and can stop the input, which then reads as text that ended there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ExShapes.h"
#include "ProgressStream.h"
#include "UtG2DefaultModel.h"

namespace {

std::string TextOf(UtG2DefaultModel& model)
{
    std::ostringstream os;
    model.Write(os);
    return os.str();
}

TEST(ProgressStreamTest, ReadsWhatAStringStreamReads)
{
    ASSERT_TRUE(RegisterExampleShapes());
    // Over a megabyte of awkward numbers: chunk boundaries fall inside names and numbers.
    UtG2DefaultModel source;
    for (int i = 0; i < 12000; ++i) {
        const float f = static_cast<float>(i) * 0.1234567F;
        source.Add(new ExPolyline({{f, -f}, {f * 3.0F, 1e-7F * f}, {f + 0.5F, f / 7.0F}}, 0.25F));
        source.Add(new ExSegment(f, f / 3.0F, -f, 1.0F / (f + 1.0F)));
    }
    const std::string text = TextOf(source);
    ASSERT_GT(text.size(), 3U * 256U * 1024U);

    std::vector<double> heard;
    ProgressStream in(text, [&heard](double fraction) {
        heard.push_back(fraction);
        return true;
    });
    UtG2DefaultModel copy;
    copy.Read(in);
    EXPECT_FALSE(in.fail());
    EXPECT_FALSE(in.Stopped());
    EXPECT_EQ(TextOf(copy), text);
    ASSERT_GE(heard.size(), 4U);
    EXPECT_EQ(heard.front(), 0.0);
    for (std::size_t i = 1; i < heard.size(); ++i) {
        EXPECT_GT(heard[i], heard[i - 1]);
        EXPECT_LT(heard[i], 1.0);
    }
    // tellg, as the model file's report uses it, says where reading stopped, as it does for a
    // string stream (after the last number: the record's " \n" is not read).
    std::istringstream plain(text);
    UtG2DefaultModel other;
    other.Read(plain);
    in.clear();
    plain.clear();
    EXPECT_EQ(in.tellg(), plain.tellg());

    // Stopping after the second chunk: the read fails with the entities before that point.
    int calls = 0;
    ProgressStream stopped(text, [&calls](double) { return ++calls <= 2; });
    UtG2DefaultModel part;
    part.Read(stopped);
    EXPECT_TRUE(stopped.fail());
    EXPECT_TRUE(stopped.Stopped());
    const std::size_t read = part.GetAllElements().size();
    EXPECT_GT(read, 0U);
    EXPECT_LT(read, source.GetAllElements().size());
}

}  // namespace

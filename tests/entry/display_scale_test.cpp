// The process entry hands the saved display scale to Qt before the application exists.
#include "entry/entry.h"
#include "support/temp_env.h"

using namespace testing_support;

namespace {

struct ScaleEnvCase {
    const char* name;
    const char* file;  // nullptr: no scale file
    double scale;
    const char* variable;
};

class DisplayScaleEnvTest : public ::testing::TestWithParam<ScaleEnvCase> {};

// The saved factor, or 1.0 for anything unusable, goes to QT_SCALE_FACTOR as its decimal text.
TEST_P(DisplayScaleEnvTest, SetsTheVariableFromTheSavedScale)
{
    TempEnv env;
    env.env().unset("QT_SCALE_FACTOR");
    if (GetParam().file) {
        ASSERT_TRUE(write_text(env.data() + QStringLiteral("/ui_scale.txt"), QByteArray(GetParam().file)));
    }
    EXPECT_EQ(entry::apply_display_scale_env(), GetParam().scale);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray(GetParam().variable));
}

INSTANTIATE_TEST_SUITE_P(Files, DisplayScaleEnvTest,
                         ::testing::Values(ScaleEnvCase{"Saved125", "1.25\n", 1.25, "1.25"},
                                           ScaleEnvCase{"Saved150", "1.5", 1.5, "1.5"},
                                           ScaleEnvCase{"Unusable", "huge", 1.0, "1.0"},
                                           ScaleEnvCase{"Missing", nullptr, 1.0, "1.0"}),
                         [](const ::testing::TestParamInfo<ScaleEnvCase>& info) { return std::string(info.param.name); });

}  // namespace

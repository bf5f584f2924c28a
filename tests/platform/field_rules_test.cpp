#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <string>

#include "platform/FieldRules.h"
#include "tests/support/RecordingHost.h"

namespace {

constexpr const char* kSignedDigits = "-0123456789";
constexpr const char* kDecimal = "-0123456789.";

// Runs a filter the way the field does: every fix changes the text, which runs the
// filter again, until it asks for nothing more.
template <typename Filter>
std::string Settle(std::string strText, Filter filter)
{
    for (int i = 0; i < 100; ++i)
    {
        const EditFix fix = filter(strText);
        if (fix.kind == EditFix::None)
            return strText;
        strText = ApplyEditFix(strText, fix);
    }
    ADD_FAILURE() << "filter does not settle";
    return strText;
}

} // namespace

TEST(FieldRules, IntegerFilter)
{
    struct Case
    {
        std::string strText;
        int nMaxLen;
        EditFix::Kind kind;
        int nPos;
        int nValue; // stored for the text as it was
        std::string strSettled;
    };
    // clang-format off
    const Case cases[] = {
        {"-125", -1, EditFix::None, 0, -125, "-125"},
        {"12-5", -1, EditFix::DeleteChar, 2, 12, "125"},    // minus after a digit
        {"--5", -1, EditFix::DeleteChar, 1, 0, "-5"},       // second minus
        {"1a2b", -1, EditFix::DeleteChar, 1, 1, "12"},
        {"1ж2", -1, EditFix::DeleteChar, 1, 1, "12"},       // a character, not a byte
        {"123456", 4, EditFix::Truncate, 4, 123456, "1234"},
        {"12x456", 4, EditFix::DeleteChar, 2, 12, "1245"},  // deletion first, cut next time
        {"", 4, EditFix::None, 0, 0, ""},
        {"99999999999", -1, EditFix::None, 0, INT32_MAX, "99999999999"},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        int nValue = -1;
        const EditFix fix = FilterIntEdit(c.strText, nValue, kSignedDigits, c.nMaxLen);
        EXPECT_EQ(fix.kind, c.kind) << c.strText;
        if (fix.kind != EditFix::None)
        {
            EXPECT_EQ(fix.nPos, c.nPos) << c.strText;
        }
        EXPECT_EQ(nValue, c.nValue) << c.strText;
        EXPECT_EQ(Settle(c.strText,
                         [&](const std::string& s) {
                             int n;
                             return FilterIntEdit(s, n, kSignedDigits, c.nMaxLen);
                         }),
                  c.strSettled)
            << c.strText;
    }
    // A minus that is not allowed goes even in first place.
    int nValue = 0;
    EXPECT_EQ(FilterIntEdit("-1", nValue, "0123456789", -1).kind, EditFix::DeleteChar);
}

TEST(FieldRules, DecimalFilter)
{
    struct Case
    {
        std::string strText;
        int nMaxDecimals;
        float fValue;
        std::string strSettled;
    };
    // clang-format off
    const Case cases[] = {
        {"1.25", 2, 1.25f, "1.25"},
        {"1.257", 2, 1.257f, "1.25"},    // third decimal removed
        {"1.2.5", 2, 1.2f, "1.25"},      // second point removed
        {"1,5", 2, 1.0f, "1.5"},         // a comma becomes the point
        {",5", 2, 0.0f, ".5"},
        {"1,2,3", 2, 1.0f, "1.23"},      // the second separator goes, as a point would
        {"1.2,3", 2, 1.2f, "1.23"},
        {"12,345", 2, 12.0f, "12.34"},   // then the decimals are cut
        {"-0.5", -1, -0.5f, "-0.5"},
        {"0.5-", -1, 0.5f, "0.5"},
        {"12345.678901", -1, 12345.678901f, "12345.678901"},
        {"", 2, 0.0f, ""},
        {".", 2, 0.0f, "."},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        float fValue = -1;
        FilterFloatEdit(c.strText, fValue, kDecimal, c.nMaxDecimals);
        EXPECT_FLOAT_EQ(fValue, c.fValue) << c.strText;
        EXPECT_EQ(Settle(c.strText,
                         [&](const std::string& s) {
                             float f;
                             return FilterFloatEdit(s, f, kDecimal, c.nMaxDecimals);
                         }),
                  c.strSettled)
            << c.strText;
    }
    float fValue = 0;
    const EditFix fix = FilterFloatEdit("3.14159", fValue, kDecimal, 2);
    EXPECT_EQ(fix.kind, EditFix::Truncate);
    EXPECT_EQ(fix.nPos, 4);
    // Only a field that takes a point takes a comma for one.
    EXPECT_EQ(Settle("1,5",
                     [](const std::string& s) {
                         float f;
                         return FilterFloatEdit(s, f, "0123456789", -1);
                     }),
              "15");
}

TEST(FieldRules, ValuesAreReadTheSameInAnyLocale)
{
    struct Case
    {
        std::string strText;
        float fValue;
        int nValue;
    };
    // clang-format off
    const Case cases[] = {
        {"", 0.0f, 0},          {"  -12.5e1x", -125.0f, -12}, {"+7", 7.0f, 7},
        {"0x1A", 0.0f, 0},      {"inf", 0.0f, 0},             {"1e", 1.0f, 1},
        {".5", 0.5f, 0},        {"2,5", 2.0f, 2},             {"-", 0.0f, 0},
        {"-99999999999", -1e11f, INT32_MIN},
    };
    // clang-format on
    // A window may set a locale whose decimal point is a comma; the fields still use '.'.
    const char* pszOld = setlocale(LC_NUMERIC, nullptr);
    const std::string strOld = pszOld != nullptr ? pszOld : "C";
    setlocale(LC_NUMERIC, "ru_RU.UTF-8"); // may be missing: then the C locale is tested twice
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(FieldFloatValue(c.strText), c.fValue) << c.strText;
        EXPECT_EQ(FieldIntValue(c.strText), c.nValue) << c.strText;
    }
    EXPECT_EQ(FieldRangeMessage("K", 0.0f, 1.5f, true),
              "Значение поля \"K\" должно находиться в пределах 0.000000 - 1.500000!");
    setlocale(LC_NUMERIC, strOld.c_str());
}

TEST(FieldRules, RangeChecksAndMessages)
{
    struct Case
    {
        std::string strText;
        float fMin;
        float fMax;
        bool bDecimal;
        bool bInRange;
    };
    // clang-format off
    const Case cases[] = {
        {"255", 0, 255, false, true},
        {"256", 0, 255, false, false},
        {"", 0, 255, false, true},        // empty reads as 0
        {"-1", 0.9f, 255, false, false},  // limits cut toward zero: 0..255
        {"0", -0.9f, 0.9f, false, true},  // -0.9..0.9 cut to 0..0
        {"1", -0.9f, 0.9f, false, false},
        {"1", 0, 1, true, true},
        {"1.0001", 0, 1, true, false},
        {"", 0.5f, 1, true, false},       // empty is 0.0
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(IsFieldInRange(c.strText, c.fMin, c.fMax, c.bDecimal), c.bInRange) << c.strText;

    CRecordingHost host;
    EXPECT_TRUE(CheckFieldRange(host, "255", "Сетевой адрес", 0, 255, false));
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_FALSE(CheckFieldRange(host, "256", "Сетевой адрес", 0, 255, false));
    EXPECT_FALSE(CheckFieldRange(host, "1.5", "K", 0, 1, true));
    EXPECT_FALSE(CheckFieldRange(host, "5", "100%d %s", -2.7f, 3.9f, false)); // name is text only
    const auto messages = host.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].strText, "Значение поля \"Сетевой адрес\" должно находиться в пределах 0 - 255!");
    EXPECT_EQ(messages[1].strText, "Значение поля \"K\" должно находиться в пределах 0.000000 - 1.000000!");
    EXPECT_EQ(messages[2].strText, "Значение поля \"100%d %s\" должно находиться в пределах -2 - 3!");
    for (const auto& message : messages)
    {
        EXPECT_EQ(message.strCaption, "Контроль значений");
        EXPECT_EQ(message.icon, MsgIcon::Information);
    }
}

// A total is written as tenths: the check compares those tenths, so nothing over the
// limit slips through a float that rounds it down.
TEST(FieldRules, ScaledRangeCheckComparesWhatIsStored)
{
    struct Case
    {
        const char* pszText;
        bool bInRange;
    };
    // clang-format off
    const Case cases[] = {
        {"10000000", true},   {"10000000.0", true}, {"10000000.09", true}, // cut here; the check refuses it first
        {"10000000.1", false}, {"10000000.5", false}, {"16777217", false},
        {"9999999.9", true},  {"0", true},          {"", true},
        {"-0.1", false},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(IsScaledFieldInRange(c.pszText, 1, 0, 10000000), c.bInRange) << c.pszText;

    CRecordingHost host;
    EXPECT_TRUE(CheckScaledFieldRange(host, "10000000.0", "V", 1, 0, 10000000));
    EXPECT_FALSE(CheckScaledFieldRange(host, "10000000.5", "V", 1, 0, 10000000));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].strText,
              "Значение поля \"V\" должно находиться в пределах 0.000000 - 10000000.000000!");
    EXPECT_EQ(host.Messages()[0].strCaption, "Контроль значений");
}

// A value with more decimals than the field holds is refused whole, never cut or
// rounded: the step message comes before the range is looked at.
TEST(FieldRules, ExtraDecimalsAreRefusedNotCut)
{
    struct Case
    {
        const char* pszText;
        int nDecimals;
        bool bExtra;
    };
    const Case cases[] = {
        {"7.25", 1, true}, {"7.2", 1, false},   {"7.20", 1, false},  {"7.200001", 1, true}, {"-0.05", 1, true},
        {"7", 1, false},   {"", 1, false},      {"1.0005", 3, true}, {"1.005", 3, false},   {"5.5", 0, true},
        {"2.", 1, false},  {" 7.25x", 1, true}, {"7.2x5", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasExtraDecimals(c.pszText, c.nDecimals), c.bExtra) << c.pszText << " " << c.nDecimals;

    CRecordingHost host;
    EXPECT_FALSE(CheckScaledFieldRange(host, "7.25", "Vc", 1, 0, 10000000));
    EXPECT_FALSE(CheckScaledFieldRange(host, "1.0005", "P", 3, 0, 3));
    EXPECT_FALSE(CheckScaledFieldRange(host, "10000000.05", "V", 1, 0, 10000000)); // in range once cut
    EXPECT_TRUE(CheckScaledFieldRange(host, "7.20", "Vc", 1, 0, 10000000));
    ASSERT_EQ(host.Messages().size(), 3u);
    EXPECT_EQ(host.Messages()[0].strText, "Значение поля \"Vc\" должно быть кратно 0.1!");
    EXPECT_EQ(host.Messages()[1].strText, "Значение поля \"P\" должно быть кратно 0.001!");
    EXPECT_EQ(host.Messages()[2].strText, "Значение поля \"V\" должно быть кратно 0.1!");
    EXPECT_EQ(host.Messages()[0].strCaption, "Контроль значений");
    EXPECT_EQ(host.Messages()[0].icon, MsgIcon::Information);
}

TEST(FieldRules, ReverseBytes)
{
    uint8_t abAddress[4] = {192, 168, 1, 20};
    EXPECT_EQ(ReverseBytes(abAddress, 4), abAddress);
    EXPECT_EQ(abAddress[0], 20);
    EXPECT_EQ(abAddress[3], 192);
    uint8_t abOdd[3] = {1, 2, 3};
    ReverseBytes(abOdd, 3);
    EXPECT_EQ(abOdd[0], 3);
    EXPECT_EQ(abOdd[1], 2);
    ReverseBytes(abOdd, 0); // leaves the buffer as it is
    EXPECT_EQ(abOdd[0], 3);
}

TEST(FieldRules, ScaledValueIsExactlyWhatWasTyped)
{
    struct Case
    {
        const char* pszText;
        int nDecimals;
        long long nValue;
    };
    const Case cases[] = {
        {"1.005", 3, 1005}, // through a double: 1004.999... cut to 1004
        {"1.1", 3, 1100},
        {"0.7", 3, 700},
        {"3", 3, 3000},
        {"2.", 3, 2000},
        {".5", 3, 500},
        {"", 3, 0},
        {".", 3, 0},
        {"1.2345", 3, 1234},
        {"123.4", 1, 1234},
        {"0.3", 1, 3},
        {"10000000", 1, 100000000},
        {"-1.5", 1, -15},
        {" 2.5x", 1, 25},
        {"abc", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldScaledValue(c.pszText, c.nDecimals), c.nValue) << c.pszText;
}

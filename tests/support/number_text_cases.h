// Test helper: the numbers that the writers (JSON and DBWrap's bound
// parameters) put as text, and the exact text each gets. A whole number up
// to 2^53 in magnitude is written as an integer, as readers with typed
// integers want it; past 2^53, where doubles skip integers, and for every
// number with a fraction the text is the number text, or the shortest one
// that reads back as the same double when the number text would not.
#ifndef QEL_TEST_NUMBER_TEXT_CASES_H
#define QEL_TEST_NUMBER_TEXT_CASES_H

struct NumberTextCase {
    double v;
    const char* text;  // null: the value type's own text (1e300 has 301 digits)
};

static const NumberTextCase number_text_cases[] = {
    {2147483647.0, "2147483647"},
    {2147483648.0, "2147483648"},
    {-2147483649.0, "-2147483649"},
    {3e9, "3000000000"},
    {123456789012.0, "123456789012"},
    {-123456789012.0, "-123456789012"},
    {1733000000000.0, "1733000000000"},
    {9007199254740991.0, "9007199254740991"},
    {9007199254740992.0, "9007199254740992"},
    {-9007199254740992.0, "-9007199254740992"},
    {9007199254740994.0, "9007199254740994.0"},
    {-9007199254740994.0, "-9007199254740994.0"},
    {1e20, "100000000000000000000.0"},
    {1e300, nullptr},
    {4503599627370495.5, "4503599627370495.5"},
    {3000000000.25, "3000000000.25"},
    {0.5, "0.5"},
    {-0.0, "0"},
    {10, "10"},
    {2.5, "2.5"},
    {0.1, "0.1"},
    {1e-7, "1e-07"},
    {3.141592653589793, "3.141592653589793"},
};

#endif

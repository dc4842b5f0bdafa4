// The value type: handles, scalars, containers, comparisons, the error line,
// and the list and string functions.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "qel_var.h"

// A var must be exactly one pointer wide, so the handle is nothing but its value pointer; adding
// any other field to var stops the build here.
static_assert(sizeof(var) == sizeof(void*), "a handle is one pointer");

namespace {

// The error lines a statement prints, and checks of their shape: the source
// path and line come from the build, the message is fixed.
std::string errors_of(const std::function<void()>& fn) { return capture_stderr(fn); }

// Passes only if the captured stderr is exactly one line: anything without a newline, then
// "qel_var.cpp:", the line digits, ": ", the message and a final newline. It also checks that
// var_get_errstr() holds the bare message without the path.
void expect_error(const std::string& err, const std::string& msg) {
    // The inner regex_replace puts a backslash before every regex metacharacter of the message
    // ("$&" is the matched character), so "'__len__'" stays as it is and "a.b" becomes "a\.b" and
    // matches literally.
    std::regex shape("^[^\n]*qel_var\\.cpp:[0-9]+: " + std::regex_replace(msg, std::regex(R"([\[\]().*+?^$|\\{}])"), R"(\$&)") + "\n$");
    EXPECT_TRUE(std::regex_match(err, shape)) << "stderr was: " << err << "wanted message: " << msg;
    EXPECT_EQ(var_get_errstr(), msg);
}

std::vector<std::string> texts(var l) {
    std::vector<std::string> r;
    // Reads each element through operator[] and __str__, so a comparison with a string vector
    // checks both the order and the text of the elements.
    for (int i = 0; i < l.__len__(); i++) r.push_back(l[i].__str__());
    return r;
}

var list_of(std::initializer_list<var> items) {
    var l = var_list();
    // Elements go in through list_append in the order given.
    for (const var& v : items) list_append(l, v);
    return l;
}

// The text "%f" gives in the C locale, trimmed as the number text trims it.
std::string printf_text(double v) {
    // 512 bytes hold any double under "%f": DBL_MAX needs 309 digits, the point and six decimals,
    // 316 characters in all.
    char buf[512];
    snprintf(buf, sizeof buf, "%f", v);
    // The trim below drops trailing zeros but keeps one digit after the point: "2.000000" becomes
    // "2.0", "0.500000" becomes "0.5". "inf" and "nan" do not end in '0' and stay whole.
    std::string s = buf;
    while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

}  // namespace

TEST(VarHandle, EmptyHandleIsNone) {
    // A default-constructed handle has a null value pointer and must still act as none in every
    // query.
    var e;
    EXPECT_EQ(e.__type__(), VAR_NONE);
    EXPECT_EQ(e.__str__(), "");
    EXPECT_EQ(e.__num__(), 0.0);
    EXPECT_FALSE(e.__bool__());
    // len starts at 1, so reading 0 afterwards proves the failing __len__ returned 0 and did not
    // just leave len untouched.
    int len = 1;
    expect_error(errors_of([&] { len = e.__len__(); }), "TypeError: 'none' object does not support '__len__'");
    EXPECT_EQ(len, 0);
    var* got = nullptr;
    // Indexing a none reports the error and hands back a reference to a shared scratch value
    // rather than creating a payload in e.
    expect_error(errors_of([&] { got = &e["k"]; }), "TypeError: 'none' object does not support '__get__'");
    *got = var(5);  // writes only the scratch value
    EXPECT_EQ(e.value, nullptr);
    // After the stray write of 5, the scratch read through _var_none_tmp() is none again, so the
    // write does not leak into later failed lookups.
    EXPECT_EQ(_var_none_tmp().__type__(), VAR_NONE);
}

TEST(VarHandle, VariadicMakers) {
    var a(1), b("x");
    // Asking the item constructor for a number with two items gives none, not a number.
    EXPECT_EQ(var(VAR_NUMBER, 2, &a, &b).__type__(), VAR_NONE);
    // Dict keys become text: the number key 1 is found as "1", and the dict has one entry.
    var d = var_dict(var(1), var("a"));
    ASSERT_EQ(d.__len__(), 1);
    EXPECT_TRUE(d.__has__(var("1")));
    EXPECT_EQ(d["1"], "a");
    // When a key repeats, the later value wins and only one entry remains ("k" maps to 2).
    var d2 = var_dict(var("k"), var(1), var("k"), var(2));
    EXPECT_EQ(d2.__len__(), 1);
    EXPECT_EQ(d2["k"].__num__(), 2.0);
    var l = var_list(var(7));
    EXPECT_EQ(l.__len__(), 1);
    EXPECT_EQ(l[0].__num__(), 7.0);
    // A null C string becomes the empty string, both when constructing and when comparing.
    EXPECT_EQ(var((const char*)nullptr), "");
    EXPECT_TRUE(var("") == (const char*)nullptr);
}

TEST(VarHandle, TypeNamesAndIntConversion) {
    const char* names[] = {"invalid", "none", "number", "string", "list", "dict", "bool", "invalid"};
    // The names are indexed by t + 1, so both out-of-range types, -1 and 6, map to "invalid".
    for (int t = -1; t <= 6; t++) EXPECT_STREQ(var_typename(t), names[t + 1]);
    struct {
        double in;
        int out;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {NAN, INT_MIN}, {3e9, INT_MIN}, {-3e9, INT_MIN}, {2147483647.0, 2147483647},
                 {-2147483648.0, INT_MIN}, {INFINITY, INT_MIN}};
    // Conversion to int cuts toward zero (2.9 to 2, -2.9 to -2). NaN, infinity and anything
    // outside the int range give INT_MIN, while INT_MAX and INT_MIN themselves convert exactly.
    for (auto& c : cases) EXPECT_EQ((int)var(c.in), c.out) << c.in;
    // A string converts through its leading numeric part, so "12abc" gives 12.
    EXPECT_EQ((int)var("12abc"), 12);
    EXPECT_EQ((float)var(0.5), 0.5f);
    EXPECT_EQ((std::string)var(true), "True");
}

TEST(VarHandle, EqualityAcrossTypes) {
    // Values of different types never compare equal, and lists compare by identity: two empty
    // lists differ, while a second handle to the same list (l1b) equals the first.
    var one(1), t(true), s1("1"), l1 = var_list(), l2 = var_list();
    EXPECT_FALSE(one == t);
    EXPECT_FALSE(s1 == one);
    EXPECT_FALSE(l1 == l2);
    var l1b = l1;
    EXPECT_TRUE(l1 == l1b);
    EXPECT_TRUE(var("ab") == "ab");
    EXPECT_FALSE(var("ab") == "a");
    // String equality uses the full length, so an embedded NUL counts and "a\0b" does not equal
    // "a".
    EXPECT_TRUE(var(std::string("a\0b", 3)) == std::string("a\0b", 3));
    EXPECT_FALSE(var(std::string("a\0b", 3)) == "a");
    EXPECT_TRUE(var() == var());
    // Numbers follow IEEE comparison, so NaN is unequal even to itself.
    EXPECT_TRUE(var(NAN) != var(NAN));
    EXPECT_TRUE(var(true) == true);
    // Comparing with a C++ bool matches only a bool value, never the number 1.
    EXPECT_FALSE(var(1) == true);
    EXPECT_TRUE(var(1) == 1);
    EXPECT_TRUE(var(1.5) == 1.5);
    var it(var("x").__iter__());
    // An iterator is unequal even to itself.
    EXPECT_FALSE(it == it);
}

TEST(VarHandle, OrderAcrossTypes) {
    struct {
        var a, b;
        bool lt;
    } cases[] = {
        {var(5), var(""), true},          // a number is below every string
        {var(true), var(5), false},       // a bool is below nothing
        {var(-5), var(), true},           // a number against none compares with 0
        {var(5), var(), false},
        {var(), var(5), false},           // none is below nothing
        {var("10"), var(9), true},        // a string compares with a number by text
        {var("b"), var("ab"), false},
        {var("a"), var("ab"), true},      // a proper prefix first
        {var("\xe9"), var("z"), false},   // unsigned bytes
        {var_list(), var_dict(), true},
        {var_list(), var(true), true},
        {var_dict(), var(true), true},
        {var(1), var_list(), true},
        {var("z"), var(true), true},
    };
    // On failure, both sides are printed as text to show which pair broke.
    for (auto& c : cases) EXPECT_EQ(c.a < c.b, c.lt) << c.a.__str__() << " < " << c.b.__str__();
}

TEST(VarHandle, AssignmentKeepsEqualPayloadAndSurvivesSelfReference) {
    var a("same"), b("same");
    // Assigning an equal string keeps a's own payload pointer, so equal payloads are not swapped.
    var_object* mine = a.value;
    a = b;
    EXPECT_EQ(a.value, mine);
    var n(NAN);
    var_object* np = n.value;
    // Self-assignment of NaN keeps the pointer even though NaN != NaN, so self-assignment is not
    // detected by value equality.
    n = n;
    EXPECT_EQ(n.value, np);
    var it(var_list().__iter__());
    var_object* ip = it.value;
    it = it;
    EXPECT_EQ(it.value, ip);
    // The list is held only by h; assigning its element must not free it first.
    var h = var_list(var("inner"));
    // h[0] refers into the list that only h holds, so the element must be taken before h releases
    // the list, or the text would be read from freed memory.
    h = h[0];
    EXPECT_EQ(h, "inner");
}

TEST(VarHandle, MaxMinSecondOnTiesAndNaN) {
    // Both functions return the first argument only when it is strictly larger (max) or smaller
    // (min), otherwise the second. So max(0.0, -0.0) gives -0.0, and whichever side NaN is on
    // decides the result: min(1, NaN) is NaN, min(NaN, 1) is 1.
    EXPECT_TRUE(std::signbit(var_max(0.0, -0.0)));
    EXPECT_TRUE(std::isnan(var_min(1.0, NAN)));
    EXPECT_EQ(var_min(NAN, 1.0), 1.0);
    EXPECT_EQ(var_max(NAN, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(var_max(1.0, NAN)));
    EXPECT_EQ(var_max(2, 1), 2);
    EXPECT_EQ(var_min(2, 1), 1);
}

TEST(VarHandle, SelfContainingListIsKeptAlive) {
    var l = var_list();
    // The list now holds a handle to itself, so its reference count counts that element.
    list_append(l, l);
    var_object* p = l.value;
    // Dropping the outer handle leaves one reference, the one held by the list's own element.
    l.__destroy__();
    EXPECT_EQ(p->refs, 1);  // held by its own element; freed never (by design)
    static_cast<_var_list*>(p)->value[0].__destroy__();  // break the cycle so the leak check stays quiet
}

// Payloads free without recursion, so no depth of nesting overflows the
// stack (a million levels did); a sub-tree still held elsewhere stays whole.
TEST(VarHandle, DeepValuesAreFreed) {
    const int depth = 1000000;
    // Lists and dicts by turns, each holding the next as its one element
    // (a list's [0], a dict's "k").
    auto only = [](const var& c) -> var& {
        // Returns a reference to the container's single element: a list's [0] or the dict's one
        // entry, whichever key it has.
        if (c.__type__() == VAR_LIST) return static_cast<_var_list*>(c.value)->value[0];
        return static_cast<_var_dict*>(c.value)->value.begin()->second;
    };
    // Adds v as the only element (appended to a list, or stored under "k" in a dict) and returns a
    // reference to it, so the loop can step one level deeper.
    auto put = [&](var& into, const var& v) -> var& {
        if (into.__type__() == VAR_LIST)
            list_append(into, v);
        else
            into["k"] = v;
        return only(into);
    };
    var root = var_list();
    var kept;
    var* inner = &root;
    // Builds depth - 1 nested containers below the root list. An odd i gives a dict and an even i
    // a list, so the kinds alternate from level to level.
    for (int i = 1; i < depth; i++) {
        inner = &put(*inner, i % 2 ? var_dict() : var_list());
        // At level 500000, kept takes a second reference to that container, which must survive
        // after the root is gone.
        if (i == depth / 2) kept = *inner;
    }
    put(*inner, var("bottom"));
    // Freeing the root must release the upper half without deep recursion and stop at the
    // container that kept still holds.
    root.__destroy__();
    // A count of 1 means only kept holds the sub-tree now: the reference from its freed parent was
    // dropped.
    EXPECT_EQ(kept.value->refs, 1);
    int levels = 0;
    const var* walk = &kept;
    // Counts the containers from kept down to the string: levels 500000 through 999999, which is
    // depth - depth / 2 = 500000.
    for (; walk->__type__() == VAR_LIST || walk->__type__() == VAR_DICT; walk = &only(*walk)) levels++;
    EXPECT_EQ(levels, depth - depth / 2);
    EXPECT_TRUE(*walk == "bottom");
}

TEST(VarScalar, NumberText) {
    struct {
        double v;
        const char* text;
    } cases[] = {
        {3, "3"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {1.25, "1.25"},
        {1.0 / 3, "0.333333"},
        {0.1 + 0.2, "0.3"},
        {2.0000001, "2.0"},
        {1e-7, "0.0"},
        {-1e-7, "-0.0"},
        {2147483647, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {2147483648.0, "2147483648.0"},
        {1e20, "100000000000000000000.0"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "nan"},
        {-NAN, "-nan"},
    };
    // Whole numbers within the int range print without a point. 2147483648 already takes the
    // trimmed "%f" form, "2147483648.0", and 1e-7 rounds to "0.0" at six decimals.
    for (auto& c : cases) {
        EXPECT_EQ(var(c.v).__str__(), c.text) << c.v;
        // Compares with printf only for the cases not printed as integers: texts with a point, or
        // whose first character after an optional minus is not a digit (inf, nan). c.text[0] ==
        // '-' picks index 1 when there is a minus sign.
        if (strchr(c.text, '.') || !isdigit((unsigned char)c.text[c.text[0] == '-'])) {
            EXPECT_EQ(printf_text(c.v), c.text) << c.v;  // the text is glibc's own
        }
    }
}

TEST(VarScalar, LongNumberTextPrintsInFull) {
    // Very large magnitudes print every integer digit, the way "%f" does, with no exponent form.
    for (double v : {1e56, -1e55, 1e300, DBL_MAX, -DBL_MAX, 123456789012345678901234567890.0}) {
        std::string s = _var_number_to_str(v);
        EXPECT_EQ(s, printf_text(v));
        EXPECT_GT(s.size(), 30u);
    }
    EXPECT_EQ(_var_number_to_str(DBL_MAX).size(), 311u);  // 309 digits, point, one zero
}

TEST(VarScalar, NumberTextMatchesPrintfOnRandomValues) {
    // A fixed seed keeps the 20000 values the same on every run. The exponents from -12 to 40
    // cover tiny fractions and values far beyond the int range.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> ex(-12, 40);
    for (int i = 0; i < 20000; i++) {
        double v = mant(rng) * std::pow(10.0, ex(rng));
        // ASSERT stops at the first mismatch and prints that value, instead of flooding the
        // output.
        ASSERT_EQ(_var_number_to_str(v), printf_text(v)) << v;
    }
}

// The writers' number text: a whole number up to 2^53 in magnitude as an
// integer; any other the number text byte for byte wherever it reads back as
// the value, else a shortest text that does (as few significant digits as
// "%.*g" needs to read back).
TEST(VarScalar, ExactNumberTextOnRandomValues) {
    // Counts the significant digits of a text. It drops the exponent, the point and the minus
    // sign, then leading and trailing zeros: "-0.00120e5" leaves "12", which is 2 digits.
    auto significant = [](const std::string& t) {
        std::string m = t.substr(0, t.find('e'));
        m.erase(std::remove(m.begin(), m.end(), '.'), m.end());
        m.erase(std::remove(m.begin(), m.end(), '-'), m.end());
        m.erase(0, m.find_first_not_of('0'));
        m.erase(m.find_last_not_of('0') + 1);
        return m.size();
    };
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> ex(-12, 20);
    for (int i = 0; i < 200000; i++) {
        double v;
        // Four kinds of input by turns: random scales, decimals with up to 8 places in the range
        // ±1e7, multiples of 1/64 (exact in binary), and raw bit patterns. Infinities and NaNs
        // among the raw patterns are skipped by continue.
        switch (i % 4) {
            case 0: v = mant(rng) * std::pow(10.0, ex(rng)); break;
            case 1: v = (double)(int64_t)(rng() % 20000001 - 10000000) / std::pow(10.0, (int)(rng() % 9)); break;
            case 2: v = (double)(int64_t)(rng() % 4000001 - 2000000) / 64.0; break;
            default: {
                uint64_t bits = rng();
                memcpy(&v, &bits, sizeof v);
                if (!std::isfinite(v)) continue;
            }
        }
        std::string t = var_number_exact_str(v);
        // A whole number up to 2^53 must come out as plain integer text, with no point.
        if (std::fabs(v) <= 0x1p53 && v == std::trunc(v)) {
            ASSERT_EQ(t, std::to_string((long long)v)) << v;
            continue;
        }
        std::string plain = var(v).__str__();
        // If the ordinary number text reads back to the same double, the exact text must be that
        // very text.
        if (strtod(plain.c_str(), nullptr) == v) {
            ASSERT_EQ(t, plain) << v;
            continue;
        }
        // Otherwise the exact text must read back to v and have as many significant digits as the
        // shortest "%g" form that does.
        ASSERT_EQ(strtod(t.c_str(), nullptr), v) << t;
        char buf[64];
        int p = 17;  // always enough; fewer while they still read back
        while (p > 1 && (snprintf(buf, sizeof buf, "%.*g", p - 1, v), strtod(buf, nullptr) == v)) p--;
        // p is now the fewest digits that still read back: 0.1 stops at 1, and a value needing all
        // 17 digits stays at 17.
        snprintf(buf, sizeof buf, "%.*g", p, v);
        ASSERT_EQ(significant(t), significant(buf)) << t << " " << buf;
    }
}

TEST(VarScalar, TextAndNumbersIgnoreTheLocale) {
    // mkdtemp replaces the XXXXXX with a unique name and creates the directory.
    char dir[] = "/tmp/qel_locale_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    // Builds a German locale, which writes decimals with a comma, into the private directory. If
    // localedef cannot do this here, the case is skipped.
    std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
    // LOCPATH points glibc at the private directory, so setlocale can find the locale just built.
    setenv("LOCPATH", dir, 1);
    ASSERT_TRUE(setlocale(LC_ALL, "de_DE.UTF-8"));
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale really uses a comma
    // Number text still uses a point, and "2.5" still parses, while the locale is active.
    EXPECT_EQ(var(0.5).__str__(), "0.5");
    EXPECT_EQ(var("2.5").__num__(), 2.5);
    // A comma is not a decimal separator for var, so parsing stops at it and "2,5" gives 2.
    EXPECT_EQ(var("2,5").__num__(), 2.0);
    // Restores the C locale and removes the directory, so later cases run under the usual locale.
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    system((std::string("rm -rf ") + dir).c_str());
}

TEST(VarScalar, StringNumbersAndTruth) {
    struct {
        const char* s;
        double n;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"  -3.5e1x", -35}, {"0x10", 16}, {"", 0}, {"+.5", 0.5}, {"1e400", INFINITY}};
    // Strings read their leading number in strtod style: whitespace is skipped, a sign, exponent
    // or hex prefix is accepted, text with no number gives 0, and an overflow gives infinity.
    for (auto& c : cases) EXPECT_EQ(var(c.s).__num__(), c.n) << c.s;
    // An embedded NUL ends the number, so "7\09" reads as 7.
    EXPECT_EQ(var(std::string("7\0" "9", 3)).__num__(), 7.0);
    EXPECT_FALSE(var("").__bool__());
    // Truth for strings is non-emptiness, so "0" is true. NaN is true as a number, and only zero
    // is false.
    EXPECT_TRUE(var("0").__bool__());
    EXPECT_TRUE(var(NAN).__bool__());
    EXPECT_FALSE(var(0.0).__bool__());
    var t(true);
    EXPECT_EQ(t.__str__(), "True");
    EXPECT_EQ(var(false).__str__(), "False");
    EXPECT_EQ(t.__num__(), 1.0);
    EXPECT_FALSE(t == var(1));
    // true is neither equal to 1 nor below 5: a bool's number is 1, but comparisons still treat it
    // as a bool.
    EXPECT_FALSE(t < var(5));
    var nb;
    // __init__ with a bool on an empty handle gives it a bool payload.
    nb.__init__(true);
    EXPECT_EQ(nb.__type__(), VAR_BOOL);
}

TEST(VarScalar, Arithmetic) {
    // A string on the left appends the right side's text: a none adds "" and false adds "False".
    EXPECT_EQ(var("a").__add__(var(1)), "a1");
    EXPECT_EQ(var("a").__add__(var()), "a");
    EXPECT_EQ(var("a").__add__(var(false)), "aFalse");
    // A number on the left converts the right side to a number: "2" gives 2, true gives 1, and a
    // list gives 0 (hence 1 + list is 1).
    EXPECT_EQ(var(1).__add__(var("2")).__num__(), 3.0);
    EXPECT_EQ(var(6).__sub__(var(true)).__num__(), 5.0);
    EXPECT_EQ(var(3).__mul__(var("2")).__num__(), 6.0);
    EXPECT_EQ(var(1).__div__(var(0)).__num__(), INFINITY);
    EXPECT_EQ(var(1).__add__(var_list()).__num__(), 1.0);
    // r starts at 5, so finding none afterwards proves that a failing operation returns none.
    var r(5);
    expect_error(errors_of([&] { r = var().__add__(var(1)); }), "TypeError: 'none' object does not support '__add__'");
    EXPECT_EQ(r.__type__(), VAR_NONE);
    expect_error(errors_of([&] { r = var(true).__add__(var(1)); }), "TypeError: 'bool' object does not support '__add__'");
    expect_error(errors_of([&] { r = var("a").__mul__(var(2)); }), "TypeError: 'string' object does not support '__mul__'");
    expect_error(errors_of([&] { r = var(1).__slice__(0, 1); }), "TypeError: 'number' object does not support '__slice__'");
    expect_error(errors_of([&] { var(1).__set__(var(0), var(0)); }), "TypeError: 'number' object does not support '__set__'");
    expect_error(errors_of([&] { var(true).__del__(var(0)); }), "TypeError: 'bool' object does not support '__del__'");
    // has starts true, so reading false shows that a failing __has__ returns false.
    bool has = true;
    expect_error(errors_of([&] { has = var(1).__has__(var(1)); }), "TypeError: 'number' object does not support '__has__'");
    EXPECT_FALSE(has);
}

TEST(VarScalar, StringSlicesAndHas) {
    var s("abcdef");
    struct {
        int a, b;
        const char* out;
    } cases[] = {{1, 3, "bc"}, {-2, 100, "ef"}, {4, 2, "ef"}, {6, 6, ""}, {-100, 0, ""},
                 {7, 9, ""}, {100, -1, ""}, {0, -1, "abcde"}, {INT_MIN, INT_MAX, "abcdef"}};
    // Negative bounds count from the end and bounds are clamped to the length. An end that falls
    // before the start reads on to the end of the string, so (4, 2) gives "ef". INT_MIN and
    // INT_MAX clamp to the whole string without overflow.
    for (auto& c : cases) EXPECT_EQ(s.__slice__(c.a, c.b), c.out) << c.a << "," << c.b;
    EXPECT_EQ(s.__len__(), 6);
    // The needle's text is what is searched for: none is "", which every string contains, and 5 is
    // found as "5".
    EXPECT_TRUE(s.__has__(var()));
    EXPECT_TRUE(var("a5b").__has__(var(5)));
    EXPECT_FALSE(var("a5b").__has__(var("c")));
}

TEST(VarScalar, StringIteration) {
    var s(std::string("\x41\xe9"));
    std::vector<double> seen;
    {
        // Iteration yields each byte as a signed char number, so 0xE9 comes out as -23.
        var it(s.__iter__());
        var v;
        while (it.__next__(v)) seen.push_back(v.__num__());
        // Once the iterator is used up, it keeps returning false.
        EXPECT_FALSE(it.__next__(v));
    }
    EXPECT_EQ(seen, (std::vector<double>{65, -23}));
    var it(s.__iter__());
    var k, v;
    // __pair__ yields the byte index as the key and the byte value as the value.
    ASSERT_TRUE(it.__pair__(k, v));
    EXPECT_EQ(k.__num__(), 0);
    EXPECT_EQ(v.__num__(), 65);
    ASSERT_TRUE(it.__pair__(k, v));
    EXPECT_EQ(k.__num__(), 1);
    EXPECT_EQ(v.__num__(), -23);
    EXPECT_FALSE(it.__pair__(k, v));
    // Empty strings, numbers and none yield nothing, silently.
    std::string err = errors_of([] {
        // Iterating these values reports no error and leaves the output var as none.
        for (var src : {var(""), var(3), var()}) {
            var i(src.__iter__());
            var x;
            EXPECT_FALSE(i.__next__(x));
            EXPECT_EQ(x.__type__(), VAR_NONE);
        }
    });
    EXPECT_EQ(err, "");
    // __pair__ numbers its pairs by earlier __pair__ calls only.
    var xyz("xyz");  // an iterator holds no reference: keep the string alive
    // __next__ moves past 'x', yet the following __pair__ still numbers its pair 0 while returning
    // 'y': the position is shared, the pair counter is not.
    var it2(xyz.__iter__());
    var x;
    it2.__next__(x);
    it2.__pair__(k, v);
    EXPECT_EQ(k.__num__(), 0);
    EXPECT_EQ(v, var((int)'y'));
}

TEST(VarList, Indexing) {
    var l = list_of({var("a"), var("b"), var("c")});
    // A number index cuts toward zero (1.9 gives 1) and a negative one counts from the end. A
    // string index converts through its number, and "x", none and false all act as 0.
    EXPECT_EQ(l[-1], "c");
    EXPECT_EQ(l[var(1.9)], "b");
    EXPECT_EQ(l[var("2")], "c");
    EXPECT_EQ(l[var("x")], "a");
    EXPECT_EQ(l[var()], "a");
    EXPECT_EQ(l[var(false)], "a");
    // Both 3 and -4 fall outside a three-element list, and so does NaN.
    for (int bad : {3, -4}) expect_error(errors_of([&] { l[bad]; }), "IndexError: list index out of range");
    expect_error(errors_of([&] { l[var(NAN)]; }), "IndexError: list index out of range");
    // Setting past the end fails with its own message and does not append.
    expect_error(errors_of([&] { l.__set__(var(3), var("z")); }), "IndexError: list assignment index out of range");
    EXPECT_EQ(l.__len__(), 3);
    l.__set__(var(-1), var("z"));
    EXPECT_EQ(l[2], "z");
    l[0] = var("w");
    EXPECT_EQ(texts(l), (std::vector<std::string>{"w", "b", "z"}));
    // Deleting with -1 removes the last element. Afterwards index 2 is past the end.
    l.__del__(var(-1));
    EXPECT_EQ(texts(l), (std::vector<std::string>{"w", "b"}));
    expect_error(errors_of([&] { l.__del__(var(2)); }), "IndexError: list assignment index out of range");
    EXPECT_TRUE(l.__has__(var("b")));
    EXPECT_FALSE(l.__has__(var("q")));
    EXPECT_TRUE(l.__bool__());
    EXPECT_FALSE(var_list().__bool__());
    // A list's number is 0, and its truth is whether it has elements.
    EXPECT_EQ(l.__num__(), 0.0);
}

TEST(VarList, InsertRule) {
    struct {
        std::vector<std::string> start;
        int k;
        std::vector<std::string> out;
    } cases[] = {
        {{}, 0, {"v"}},
        {{}, 7, {"v"}},
        {{"a", "b"}, 5, {"a", "v", "b"}},
        {{"a", "b"}, 2, {"a", "v", "b"}},
        {{"a", "b"}, -1, {"a", "v", "b"}},
        {{"a", "b"}, -5, {"v", "a", "b"}},
        {{"a", "b"}, 0, {"v", "a", "b"}},
        {{"a", "b"}, INT_MIN, {"v", "a", "b"}},
    };
    // Indexes are clamped into the list, but an index at or past the end goes before the last
    // element, not after it: inserting at 5 or 2 into {a, b} gives a, v, b. Any index into an
    // empty list just adds the element.
    for (auto& c : cases) {
        var l = var_list();
        for (auto& s : c.start) list_append(l, var(s));
        list_insert(l, c.k, var("v"));
        EXPECT_EQ(texts(l), c.out) << c.k;
    }
    // Inserting one of the list's own elements while it grows.
    var l = var_list();
    for (int i = 0; i < 4; i++) list_append(l, var(i));
    // With the capacity trimmed to the size, the insert must reallocate. The element passed from
    // l[3] must therefore be taken before the vector grows, or it would be read from freed
    // storage.
    static_cast<_var_list*>(l.value)->value.shrink_to_fit();
    list_insert(l, 0, l[3]);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"3", "0", "1", "2", "3"}));
}

TEST(VarList, SlicesAndConcatenation) {
    var l = list_of({var(0), var(1), var(2), var(3), var(4)});
    struct {
        int a, b;
        std::vector<std::string> out;
    } cases[] = {{1, 3, {"1", "2"}}, {-2, 100, {"3", "4"}}, {0, 0, {}}, {5, 5, {}}, {3, 1, {}}, {9, 12, {}},
                 {-100, 2, {"0", "1"}}, {INT_MIN, INT_MIN, {}}};
    // The bounds are clamped as for strings, but a list slice whose end comes before its start is
    // empty: (3, 1) gives nothing. The result is always a new list.
    for (auto& c : cases) {
        var s = l.__slice__(c.a, c.b);
        EXPECT_EQ(s.__type__(), VAR_LIST);
        EXPECT_EQ(texts(s), c.out) << c.a << "," << c.b;
    }
    // Adding a list to itself concatenates two copies of its elements: 5 + 5 = 10.
    var twice = l.__add__(l);
    EXPECT_EQ(twice.__len__(), 10);
    EXPECT_EQ(twice[5], var(0));
    var r(1);
    // Adding anything but a list fails and returns none (r was 1 before).
    expect_error(errors_of([&] { r = l.__add__(var(1)); }), "TypeError: can only concatenate list to list");
    EXPECT_EQ(r.__type__(), VAR_NONE);
    expect_error(errors_of([&] { r = l.__mul__(var(2)); }), "TypeError: 'list' object does not support '__mul__'");
}

TEST(VarList, CopySharesElements) {
    var inner = var_list();
    var l = var_list(inner);
    // __copy__ makes a new list holding the same element payloads, so the copy is not equal to the
    // original.
    var c = l.__copy__();
    EXPECT_FALSE(l == c);
    EXPECT_EQ(c[0].value, inner.value);
    // Appending through the copy's shared inner list is visible from the original.
    list_append(c[0], var("seen"));
    EXPECT_EQ(l[0].__len__(), 1);
    // Copying none gives a none with its own non-null payload.
    EXPECT_EQ(var().__copy__().__type__(), VAR_NONE);
    EXPECT_NE(var().__copy__().value, nullptr);
    var s("t");
    // Copying a string gives a new payload with the same text.
    EXPECT_NE(s.__copy__().value, s.value);
    EXPECT_EQ(s.__copy__(), "t");
}

TEST(VarList, IterationAndText) {
    var l = list_of({var("a"), var("b")});
    var it(l.__iter__());
    var k, v;
    ASSERT_TRUE(it.__pair__(k, v));
    EXPECT_EQ(k.__num__(), 0);
    EXPECT_EQ(v, "a");
    ASSERT_TRUE(it.__pair__(k, v));
    EXPECT_EQ(k.__num__(), 1);
    EXPECT_EQ(v, "b");
    EXPECT_FALSE(it.__pair__(k, v));
    // Once used up, __pair__ keeps returning false.
    EXPECT_FALSE(it.__pair__(k, v));
    char want[64];
    // A list's text is its payload address in "%p" form.
    snprintf(want, sizeof want, "<list instance at %p>", (void*)l.value);
    EXPECT_EQ(l.__str__(), want);
}

TEST(VarDict, KeysAreTextInByteOrder) {
    var d = var_dict();
    // Keys are stored as text: 10 becomes "10", true becomes "True", and none becomes "".
    d[var(10)] = var("ten");
    d["9"] = var("nine");
    d["a"] = var(1);
    d["B"] = var(2);
    d[var(true)] = var(3);
    d[var()] = var(4);
    // Reading a missing key inserts it with a none value, which raises the count from 6 to 7.
    EXPECT_EQ(d[var(1)].__type__(), VAR_NONE);  // reading creates the entry
    EXPECT_EQ(d.__len__(), 7);
    std::vector<std::string> keys;
    var it(d.__iter__());
    var k;
    while (it.__next__(k)) keys.push_back(k.__str__());
    // Keys come out in byte order, so "10" comes before "9" and uppercase before lowercase.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "1", "10", "9", "B", "True", "a"}));
    EXPECT_TRUE(d.__has__(var("10")));
    EXPECT_TRUE(d.__has__(var(1)));
    // Deleting by the number 1 removes the key "1".
    d.__del__(var(1));
    EXPECT_FALSE(d.__has__(var("1")));
    // A missing key reports "dict::__del__:KeyError" and leaves the count at 6.
    expect_error(errors_of([&] { d.__del__(var("nope")); }), "dict::__del__:KeyError");
    EXPECT_EQ(d.__len__(), 6);
    var r;
    expect_error(errors_of([&] { r = d.__slice__(0, 1); }), "TypeError: 'dict' object does not support '__slice__'");
    var it2(d.__iter__());
    var v;
    // The first pair comes from the smallest key "", which holds 4.
    ASSERT_TRUE(it2.__pair__(k, v));
    EXPECT_EQ(k, "");
    EXPECT_EQ(v.__num__(), 4);
    var c = d.__copy__();
    // A dict copy is a separate object, unequal by identity, with the same number of entries.
    EXPECT_FALSE(c == d);
    EXPECT_EQ(c.__len__(), d.__len__());
    EXPECT_TRUE(d.__bool__());
    EXPECT_FALSE(var_dict().__bool__());
}

TEST(VarFunctions, ListFunctionsAndTargets) {
    var n;
    // The list functions report "UnsupportedError" for anything that is not a list and leave the
    // target unchanged. list_find returns -1 for such a target.
    expect_error(errors_of([&] { list_append(n, var(1)); }), "UnsupportedError");
    EXPECT_EQ(n.__type__(), VAR_NONE);
    int found = 0;
    expect_error(errors_of([&] { found = list_find(var(3), var(3)); }), "UnsupportedError");
    EXPECT_EQ(found, -1);
    var s("x");
    // The unary + turns each capture-less lambda into a plain function pointer, so the braced list
    // has one element type.
    for (auto fn : {+[](var& e) { list_sort(e); }, +[](var& e) { list_reverse(e); },
                    +[](var& e) { list_insert(e, 0, var(1)); }, +[](var& e) { list_extend(e, var_list()); }})
        expect_error(errors_of([&] { fn(s); }), "UnsupportedError");
    var l = list_of({var(1), var("1")});
    // list_find compares with ==, so the string "1" matches index 1 and not the number 1 at index
    // 0.
    EXPECT_EQ(list_find(l, var("1")), 1);
    EXPECT_EQ(list_find(l, var(2)), -1);
    expect_error(errors_of([&] { list_extend(l, var(3)); }), "TypeError: lists may only be extended by lists");
    EXPECT_EQ(l.__len__(), 2);
    // Extending a list by itself appends its two original elements once, giving four.
    list_extend(l, l);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"1", "1", "1", "1"}));
    // list_find returns the first match.
    EXPECT_EQ(list_find(l, var("1")), 1);
    var r = list_of({var(1), var(2), var(3)});
    list_reverse(r);
    EXPECT_EQ(texts(r), (std::vector<std::string>{"3", "2", "1"}));
}

TEST(VarFunctions, SortOrdersAndStaysInBounds) {
    var l = list_of({var(3), var("b"), var(1), var(true), var("a"), var(2)});
    // The sorted order is numbers, then strings, then bools.
    list_sort(l);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"1", "2", "3", "a", "b", "True"}));
    // Mixed numbers and numeric strings, NaN and none have no consistent order:
    // the sort must still end, keep every element once and stay in the list.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        var m = var_list();
        // Between 1 and 40 elements per round, drawn from five kinds.
        int n = 1 + rng() % 40;
        for (int i = 0; i < n; i++) {
            switch (rng() % 5) {
                case 0: list_append(m, var((int)(rng() % 20))); break;
                case 1: list_append(m, var(std::to_string(rng() % 20))); break;
                case 2: list_append(m, var(NAN)); break;
                case 3: list_append(m, var()); break;
                default: list_append(m, var(rng() % 2 == 0)); break;
            }
        }
        // Records the payload pointers before sorting. Both lists are then sorted by address and
        // compared, so any lost, duplicated or foreign element shows up.
        std::vector<var_object*> before;
        for (const var& v : static_cast<_var_list*>(m.value)->value) before.push_back(v.value);
        list_sort(m);
        std::vector<var_object*> after;
        for (const var& v : static_cast<_var_list*>(m.value)->value) after.push_back(v.value);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        ASSERT_EQ(before, after);
    }
}

TEST(VarFunctions, SplitJoinReplace) {
    struct {
        const char* text;
        const char* delim;
        std::vector<std::string> out;
    } splits[] = {
        {"a,,b", ",", {"a", "", "b"}}, {"", ",", {""}},      {",a,", ",", {"", "a", ""}},
        {"abc", "bc", {"a", ""}},      {"aaa", "aa", {"", "a"}}, {"abc", "", {"abc"}},
    };
    // Splitting scans left to right without overlaps: "aaa" by "aa" gives "" and "a". An empty
    // delimiter returns the whole text as one item, and an empty text gives one empty item.
    for (auto& c : splits) EXPECT_EQ(texts(str_split(c.text, c.delim)), c.out) << c.text << " / " << c.delim;
    struct {
        const char *text, *k, *v, *out;
    } repl[] = {{"aaa", "aa", "b", "ba"}, {"abc", "b", "", "ac"}, {"aa", "a", "aa", "aaaa"}, {"abc", "", "x", "abc"}};
    // Replacement does not rescan its own output: "aa" with a replaced by aa gives "aaaa". An
    // empty key leaves the text as it is.
    for (auto& c : repl) EXPECT_EQ(str_replace(c.text, c.k, c.v), c.out) << c.text;
    var l = list_of({var(1), var("a"), var(true), var()});
    // Join uses each element's text, so none adds nothing after the last comma.
    EXPECT_EQ(str_join(",", l), "1,a,True,");
    var empty = var_list();
    EXPECT_EQ(str_join(",", empty), "");
    var d = var_dict();
    var r(1);
    // Joining a dict reports "TypeError" and returns none (r was 1 before).
    expect_error(errors_of([&] { r = str_join(",", d); }), "TypeError");
    EXPECT_EQ(r.__type__(), VAR_NONE);
}

// The mod log turns every tab into four spaces and every carriage return
// into a line feed: texts of millions of them, where replacing in place
// would move the rest of the text at each one and never finish.
TEST(VarFunctions, ReplaceInLongTextsOfManyOccurrences) {
    // Sixteen million tabs with one 'x' in the middle, at index n / 2.
    const size_t n = 16000000;
    std::string tabs(n, '\t');
    tabs[n / 2] = 'x';
    std::string spaces = str_replace(tabs, "\t", "    ");
    // Each of the n - 1 tabs becomes four spaces, plus the 'x': 4 * (n - 1) + 1 bytes.
    ASSERT_EQ(spaces.size(), 4 * (n - 1) + 1);
    // The n / 2 tabs before the 'x' become 2n spaces, so the 'x' is the only non-space and sits at
    // index 2n.
    EXPECT_EQ(spaces.find_first_not_of(' '), 2 * n);
    EXPECT_EQ(spaces.find_last_not_of(' '), 2 * n);
    std::string crlf;
    for (int i = 0; i < 2000000; i++) crlf += "ab\r\n";
    std::string lf = str_replace(crlf, "\r\n", "\n");
    // Each "ab\r\n" shrinks to "ab\n", 3 bytes, over 2000000 repeats.
    ASSERT_EQ(lf.size(), 3 * 2000000u);
    EXPECT_EQ(lf.substr(0, 6), "ab\nab\n");
    EXPECT_EQ(lf.find('\r'), std::string::npos);
}

TEST(VarFunctions, FindStripLower) {
    // str_find gives a byte offset, 0 for an empty needle and -1 when the needle is absent.
    EXPECT_EQ(str_find("abc", "c"), 2);
    EXPECT_EQ(str_find("abc", ""), 0);
    EXPECT_EQ(str_find("abc", "d"), -1);
    // Strip removes spaces, tabs, carriage returns and line feeds at both ends, but not a vertical
    // tab.
    EXPECT_EQ(str_strip("  a b \r\n"), "a b");
    EXPECT_EQ(str_strip("\va "), "\va");
    EXPECT_EQ(str_strip(" \t\r\n"), "");
    EXPECT_EQ(str_strip(""), "");
    // Only ASCII letters are lowered, so the byte 0xC9 stays as it is.
    EXPECT_EQ(str_lower("AbC\xc9z"), "abc\xc9z");
}

// Name constraints under the standard rules, every kind of them.
#include "made_chain.h"
#include "support/slow.h"

#include <optional>
#include <random>

namespace TEST_FILE {

using namespace test::der;
using test::dnsName;
using test::madeCa;
using test::MadeCertificate;
using test::MadeChain;
using test::madeLeaf;
using test::named;

constexpr PathCode violated = PathCode::nameConstraintViolated;
constexpr PathCode unsupported = PathCode::unsupportedNameConstraint;

PathExplanation explain(std::vector<MadeCertificate> const& made) {
    PathOptions options;
    options.rules = PathRules::rfc5280;
    return MadeChain(made).explain(options);
}

/// The code of a leaf with one name below a CA with constraints.
PathCode judge(Bytes const& name, std::vector<Bytes> const& permitted, std::vector<Bytes> const& excluded) {
    auto const result =
        explain({madeLeaf({name}), madeCa("Middle").withConstraints(permitted, excluded), madeCa("Root")});
    return static_cast<PathCode>(result.code);
}

PathCode permits(Bytes const& subtree, Bytes const& name) { return judge(name, {subtree}, {}); }
PathCode excludes(Bytes const& subtree, Bytes const& name) { return judge(name, {}, {subtree}); }

Bytes mailbox(std::string_view text) { return implicit(1, text); }
Bytes uri(std::string_view text) { return implicit(6, text); }
Bytes ip(Bytes const& octets) { return implicit(7, octets); }
Bytes directory(std::vector<Attribute> const& attributes) { return context(4, name(attributes)); }

Bytes otherName(std::string_view type, Bytes const& value) {
    return context(0, join({oid(type), context(0, value)}));
}
Bytes smtpUtf8(std::string_view text) { return otherName("1.3.6.1.5.5.7.8.9", utf8String(text)); }

/// One subtree, one name, and whether the name lies in it; nothing where they cannot be compared.
struct Case {
    Bytes subtree;
    Bytes name;
    std::optional<bool> isWithin;
};

void expectAll(std::vector<Case> const& cases) {
    for (size_t i = 0; i < cases.size(); i++) {
        Case const& each = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(permits(each.subtree, each.name), !each.isWithin   ? unsupported
                                                    : *each.isWithin ? PathCode::valid
                                                                     : violated);
        EXPECT_EQ(excludes(each.subtree, each.name), !each.isWithin   ? unsupported
                                                     : *each.isWithin ? violated
                                                                      : PathCode::valid);
    }
}

TEST(Subtrees, OfHosts) {
    expectAll({
        {dnsName("b.test"), dnsName("b.test"), true},
        {dnsName("b.test"), dnsName("a.b.test"), true},
        {dnsName("b.test"), dnsName("c.a.b.test"), true},
        {dnsName("b.test"), dnsName("xb.test"), false},
        {dnsName("b.test"), dnsName("test"), false},
        {dnsName("b.test"), dnsName("b.test.example"), false},
        {dnsName("b.test"), dnsName("b-test"), false},
        {dnsName("B.Test"), dnsName("a.b.tEST"), true},
        {dnsName(".b.test"), dnsName("a.b.test"), true},
        {dnsName(".b.test"), dnsName("b.test"), false},
        {dnsName(".b.test"), dnsName("xb.test"), false},
        {dnsName(""), dnsName("a.test"), true},
        {dnsName("b.test"), dnsName("*.b.test"), true},
        {dnsName(".b.test"), dnsName("*.b.test"), true},
    });
}

TEST(Subtrees, OfHostsRefuseMalformedNames) {
    for (std::string const text : {"", ".", "a..b.test", ".b.test", "b.test.", "a b.test", "\xc3\xa4.b.test",
                                   "a.*.b.test", "a*.b.test", "*", "*.", "*.*.b.test"})
        expectAll({{dnsName("b.test"), dnsName(text), std::nullopt}});
    expectAll({{dnsName("b.test"), dnsName(std::string_view("evil\0.b.test", 12)), std::nullopt},
               {dnsName("b.test"), dnsName(std::string(64, 'a') + ".b.test"), std::nullopt},
               {dnsName("b.test"), element(0xA2, bytes("b.test")), std::nullopt}});
    EXPECT_EQ(permits(mailbox("b.test"), dnsName("..")), PathCode::valid);
}

TEST(Subtrees, MalformedOnesRefuseEveryNameOfTheirKind) {
    for (std::string const text : {".", "..", "b.test.", "*.b.test", "b test", "\xc3\xa4.test"})
        expectAll({{dnsName(text), dnsName("c.test"), std::nullopt}});
    expectAll({{uri("http://b.test"), uri("http://b.test/"), std::nullopt},
               {mailbox("a@"), mailbox("a@b.test"), std::nullopt},
               {mailbox("@b.test"), mailbox("a@b.test"), std::nullopt}});
    EXPECT_EQ(judge(mailbox("a@b.test"), {dnsName("..")}, {}), PathCode::valid);
}

TEST(Subtrees, ExcludedHostExcludesTheWildcardThatStandsForIt) {
    EXPECT_EQ(excludes(dnsName("a.b.test"), dnsName("*.b.test")), violated);
    EXPECT_EQ(excludes(dnsName("A.B.test"), dnsName("*.b.TEST")), violated);
    EXPECT_EQ(excludes(dnsName(".a.b.test"), dnsName("*.b.test")), PathCode::valid);
    EXPECT_EQ(excludes(dnsName("c.a.b.test"), dnsName("*.b.test")), PathCode::valid);
    EXPECT_EQ(excludes(dnsName("a.b.test"), dnsName("*.test")), PathCode::valid);
    EXPECT_EQ(permits(dnsName("a.b.test"), dnsName("*.b.test")), violated);
}

TEST(Subtrees, OfMailboxes) {
    expectAll({
        {mailbox("ann@b.test"), mailbox("ann@b.test"), true},
        {mailbox("ann@b.test"), mailbox("ann@B.TEST"), true},
        {mailbox("ann@b.test"), mailbox("Ann@b.test"), false},
        {mailbox("ann@b.test"), mailbox("joann@b.test"), false},
        {mailbox("ann@b.test"), mailbox("anna@b.test"), false},
        {mailbox("ann@b.test"), mailbox("ann@a.b.test"), false},
        {mailbox("b.test"), mailbox("ann@b.test"), true},
        {mailbox("b.test"), mailbox("\"x@y\"@b.test"), true},
        {mailbox("b.test"), mailbox("b.test@c.test"), false},
        {mailbox("b.test"), mailbox("ann@a.b.test"), false},
        {mailbox("b.test"), mailbox("ann@xb.test"), false},
        {mailbox(".b.test"), mailbox("ann@a.b.test"), true},
        {mailbox(".b.test"), mailbox("ann@b.test"), false},
        {mailbox(""), mailbox("ann@b.test"), true},
        {mailbox("b.test"), mailbox("ann"), std::nullopt},
        {mailbox("b.test"), mailbox("@b.test"), std::nullopt},
        {mailbox("b.test"), mailbox("ann@"), std::nullopt},
        {mailbox("b.test"), mailbox("ann@b.test."), std::nullopt},
        {mailbox("b.test"), mailbox("\xc3\xa4@b.test"), std::nullopt},
        {mailbox("b.test"), mailbox(std::string_view("ann@evil\0@b.test", 16)), std::nullopt},
    });
}

TEST(Subtrees, OfMailboxesMeetInternationalOnes) {
    expectAll({{mailbox("b.test"), smtpUtf8("\xc3\xa4@b.test"), true},
               {mailbox("b.test"), smtpUtf8("\xc3\xa4@c.test"), false},
               {mailbox("b.test"), otherName("1.3.6.1.5.5.7.8.9", octetString({1})), std::nullopt}});
    EXPECT_EQ(permits(mailbox("b.test"), otherName("1.2.3", utf8String("x"))), PathCode::valid);
}

TEST(Subtrees, OfMailboxesMeetTheSubjectWithoutAlternativeOnes) {
    auto const judgeSubject = [](Bytes const& alternative, Bytes const& subject) {
        MadeCertificate leaf = madeLeaf({alternative});
        leaf.subject = subject;
        return static_cast<PathCode>(
            explain({leaf, madeCa("Middle").withConstraints({mailbox("b.test")}, {}), madeCa("Root")}).code);
    };
    constexpr std::string_view email = "1.2.840.113549.1.9.1";
    EXPECT_EQ(judgeSubject(dnsName("a"), name({{email, "ann@b.test"}})), PathCode::valid);
    EXPECT_EQ(judgeSubject(dnsName("a"), name({{email, "ann@c.test"}})), violated);
    EXPECT_EQ(judgeSubject(dnsName("a"), name({{email, "ann@b.test"}, {email, "ann@c.test"}})), violated);
    EXPECT_EQ(judgeSubject(dnsName("a"), name({{email, "ann"}})), unsupported);
    EXPECT_EQ(judgeSubject(mailbox("bob@b.test"), name({{email, "ann@c.test"}})), PathCode::valid);
    Bytes const second = sequence(oid(email), utf8String("ann@c.test"));
    EXPECT_EQ(judgeSubject(dnsName("a"), sequence(set(sequence(oid("2.5.4.3"), utf8String("Ann")), second))),
              violated);
}

TEST(Subtrees, OfHostsInUris) {
    expectAll({
        {uri("b.test"), uri("http://b.test/x"), true},
        {uri("b.test"), uri("HTTP://B.test"), true},
        {uri("b.test"), uri("ldap://b.test:389?cn"), true},
        {uri("b.test"), uri("http://user:word@b.test/@c.test"), true},
        {uri("b.test"), uri("http://b.test@c.test/"), false},
        {uri("b.test"), uri("http://c.test/b.test"), false},
        {uri("b.test"), uri("http://c.test#@b.test"), false},
        {uri("b.test"), uri("http://a.b.test/"), false},
        {uri(".b.test"), uri("http://a.b.test/"), true},
        {uri(".b.test"), uri("http://b.test/"), false},
        {uri(""), uri("http://b.test/"), true},
        {uri("b.test"), uri("urn:b.test"), std::nullopt},
        {uri("b.test"), uri("b.test"), std::nullopt},
        {uri("b.test"), uri("file:///b.test"), std::nullopt},
        {uri("b.test"), uri("http://192.0.2.1/"), std::nullopt},
        {uri("b.test"), uri("http://[2001:db8::1]/"), std::nullopt},
        {uri("b.test"), uri("http://0x7f.1/"), std::nullopt},
        {uri("b.test"), uri("http://c.test\\@b.test/"), std::nullopt},
        {uri("b.test"), uri("http://b.test%2e/"), std::nullopt},
        {uri("b.test"), uri("http://b.test./"), std::nullopt},
    });
}

TEST(Subtrees, OfAddresses) {
    Bytes const network = ip({192, 0, 2, 5, 255, 255, 255, 0});
    expectAll({
        {network, ip({192, 0, 2, 200}), true},
        {network, ip({192, 0, 3, 5}), false},
        {network, ip({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 192, 0, 2, 5}), false},
        {ip({192, 0, 2, 128, 255, 255, 255, 0xC0}), ip({192, 0, 2, 191}), true},
        {ip({192, 0, 2, 128, 255, 255, 255, 0xC0}), ip({192, 0, 2, 192}), false},
        {ip({192, 0, 2, 128, 255, 255, 255, 0xC0}), ip({192, 0, 2, 127}), false},
        {ip({192, 0, 2, 1, 255, 255, 255, 255}), ip({192, 0, 2, 1}), true},
        {ip({192, 0, 2, 1, 255, 255, 255, 255}), ip({192, 0, 2, 2}), false},
        {ip({0, 0, 0, 0, 0, 0, 0, 0}), ip({255, 255, 255, 255}), true},
        {ip(Bytes(32, 0)), ip(Bytes(16, 255)), true},
        {ip(Bytes(32, 0)), ip({1, 2, 3, 4}), false},
        {ip(Bytes(32, 255)), ip(Bytes(16, 255)), true},
        {ip({192, 0, 2, 1}), ip({192, 0, 2, 1}), std::nullopt},
        {ip({192, 0, 2, 1, 255, 255, 255}), ip({192, 0, 2, 1}), std::nullopt},
        {ip({}), ip({192, 0, 2, 1}), std::nullopt},
        {ip({192, 0, 2, 1, 255, 0, 255, 0}), ip({192, 0, 2, 1}), std::nullopt},
        {ip({192, 0, 2, 1, 255, 0x7F, 0, 0}), ip({192, 0, 2, 1}), std::nullopt},
    });
}

TEST(Subtrees, OfDirectoryNames) {
    constexpr std::string_view country = "2.5.4.6", organization = "2.5.4.10", common = "2.5.4.3";
    Bytes const acme = directory({{country, "UY"}, {organization, "Acme"}});
    auto const judgeSubject = [&](std::vector<Attribute> const& subject, bool isExcluded) {
        MadeCertificate leaf = madeLeaf({dnsName("a")});
        leaf.subject = name(subject);
        std::vector<Bytes> const subtrees = {acme};
        return static_cast<PathCode>(
            explain({leaf,
                     madeCa("Middle").withConstraints(isExcluded ? std::vector<Bytes>() : subtrees,
                                                      isExcluded ? subtrees : std::vector<Bytes>()),
                     madeCa("Root")})
                .code);
    };
    std::vector<Attribute> const within[] = {
        {{country, "UY"}, {organization, "Acme"}},
        {{country, "uy"}, {organization, " ACME  "}, {common, "Ann"}},
    };
    std::vector<Attribute> const outside[] = {
        {{country, "UY"}},
        {{organization, "Acme"}, {country, "UY"}},
        {{country, "UY"}, {organization, "Acme2"}},
        {{country, "UY"}, {common, "Acme"}},
    };
    for (auto const& subject : within) {
        EXPECT_EQ(judgeSubject(subject, false), PathCode::valid);
        EXPECT_EQ(judgeSubject(subject, true), violated);
    }
    for (auto const& subject : outside) {
        EXPECT_EQ(judgeSubject(subject, false), violated);
        EXPECT_EQ(judgeSubject(subject, true), PathCode::valid);
    }
    EXPECT_EQ(judgeSubject({}, false), PathCode::valid);

    Bytes const everything = directory({});
    EXPECT_EQ(permits(everything, acme), PathCode::valid);
    EXPECT_EQ(excludes(everything, acme), violated);
    // The subject is constrained as well.
    EXPECT_EQ(judge(acme, {acme, context(4, named("Leaf"))}, {}), PathCode::valid);
    EXPECT_EQ(judge(directory({{country, "UY"}}), {acme, context(4, named("Leaf"))}, {}), violated);
    EXPECT_EQ(judge(context(4, octetString({1})), {acme, context(4, named("Leaf"))}, {}), unsupported);
    EXPECT_EQ(judge(acme, {}, {context(4, octetString({1}))}), unsupported);
}

TEST(Subtrees, OfOtherKindsRefuseTheNamesOfTheirKind) {
    Bytes const other = otherName("1.2.3", utf8String("x"));
    expectAll(
        {{other, other, std::nullopt},
         {other, smtpUtf8("\xc3\xa4@b.test"), std::nullopt},
         {context(3, sequence()), context(3, sequence()), std::nullopt},
         {context(5, context(1, utf8String("x"))), context(5, context(1, utf8String("x"))), std::nullopt},
         {implicit(8, Bytes{0x2a, 3}), implicit(8, Bytes{0x2a, 3}), std::nullopt}});
    EXPECT_EQ(permits(other, dnsName("a")), PathCode::valid);
    EXPECT_EQ(excludes(other, dnsName("a")), PathCode::valid);
}

TEST(Subtrees, SeveralOfOneCertificateAreAlternatives) {
    std::vector<Bytes> const permitted = {dnsName("a.test"), dnsName("b.test")};
    std::vector<Bytes> const excluded = {dnsName("x.a.test"), dnsName("x.b.test")};
    EXPECT_EQ(judge(dnsName("a.test"), permitted, excluded), PathCode::valid);
    EXPECT_EQ(judge(dnsName("www.b.test"), permitted, excluded), PathCode::valid);
    EXPECT_EQ(judge(dnsName("c.test"), permitted, excluded), violated);
    EXPECT_EQ(judge(dnsName("x.a.test"), permitted, excluded), violated);
    EXPECT_EQ(judge(dnsName("www.x.b.test"), permitted, excluded), violated);
}

TEST(Subtrees, PermittedOnesOfSeveralCertificatesIntersect) {
    auto const judgeBelow = [](std::vector<Bytes> const& upper, std::vector<Bytes> const& lower,
                               std::string_view leaf) {
        auto const result = explain({madeLeaf({dnsName(leaf)}), madeCa("Lower").withConstraints(lower, {}),
                                     madeCa("Upper").withConstraints(upper, {}), madeCa("Root")});
        return static_cast<PathCode>(result.code);
    };
    Bytes const a = dnsName("a.test"), wide = dnsName("test"), b = dnsName("b.test");
    EXPECT_EQ(judgeBelow({wide}, {a}, "www.a.test"), PathCode::valid);
    EXPECT_EQ(judgeBelow({a}, {wide}, "www.a.test"), PathCode::valid);
    EXPECT_EQ(judgeBelow({wide}, {a}, "b.test"), violated);
    EXPECT_EQ(judgeBelow({a}, {wide}, "b.test"), violated);
    EXPECT_EQ(judgeBelow({a}, {b}, "a.test"), violated);
    EXPECT_EQ(judgeBelow({a}, {b}, "b.test"), violated);
    EXPECT_EQ(judgeBelow({a, b}, {b, dnsName("c.test")}, "b.test"), PathCode::valid);
    EXPECT_EQ(judgeBelow({a, b}, {b, dnsName("c.test")}, "a.test"), violated);
    EXPECT_EQ(judgeBelow({a}, {mailbox("b.test")}, "a.test"), PathCode::valid);
}

TEST(Subtrees, ExcludedOnesOfSeveralCertificatesAddUp) {
    auto const judgeBelow = [](std::string_view leaf) {
        auto const result =
            explain({madeLeaf({dnsName(leaf)}), madeCa("Lower").withConstraints({}, {dnsName("a.test")}),
                     madeCa("Upper").withConstraints({}, {dnsName("b.test")}), madeCa("Root")});
        return static_cast<PathCode>(result.code);
    };
    EXPECT_EQ(judgeBelow("a.test"), violated);
    EXPECT_EQ(judgeBelow("b.test"), violated);
    EXPECT_EQ(judgeBelow("c.test"), PathCode::valid);
}

TEST(Subtrees, OfTheAnchorCount) {
    EXPECT_EQ(
        explain({madeLeaf({dnsName("b.test")}), madeCa("Root").withConstraints({dnsName("a.test")}, {})})
            .code,
        static_cast<int>(violated));
}

TEST(Subtrees, SelfIssuedCertificatesAreExemptButForTheLeaf) {
    Bytes const forbidden = context(4, named("Same"));
    MadeCertificate leaf = madeLeaf({dnsName("a.test")});
    auto const top = madeCa("Root");
    // The two of that name are below the constraint; the upper one is not self-issued.
    EXPECT_EQ(explain({leaf, madeCa("Same"), madeCa("Same").withConstraints({}, {forbidden}), top}).code, 0);
    leaf.subject = named("Same");
    EXPECT_EQ(explain({leaf, madeCa("Same").withConstraints({}, {forbidden}), top}).code,
              static_cast<int>(violated));
}

TEST(Subtrees, ViolationsAreExplained) {
    auto const why = explain({madeLeaf({dnsName("c.test")}),
                              madeCa("Middle").withConstraints({dnsName("a.test"), dnsName("b.test")}, {}),
                              madeCa("Root").withConstraints({dnsName("test")}, {dnsName("x.test")})});
    EXPECT_EQ(why.code, static_cast<int>(violated));
    EXPECT_EQ(why.depth, 0u);
    std::string facts;
    for (Fact const& fact : why.facts)
        facts += fact.label + ": " + fact.value + "\n";
    EXPECT_NE(facts.find("DNS: c.test"), std::string::npos) << facts;
    EXPECT_NE(facts.find("DNS: a.test"), std::string::npos) << facts;
    EXPECT_NE(facts.find("DNS: b.test"), std::string::npos) << facts;
    EXPECT_NE(facts.find("CN=Middle"), std::string::npos) << facts;
    EXPECT_EQ(facts.find("DNS: test"), std::string::npos) << facts;
}

TEST(Subtrees, AgreeWithAPlainSearchOnRandomHosts) {
    std::mt19937 random(5);
    auto const host = [&] {
        std::string text;
        for (unsigned labels = random() % 3 + 1; labels != 0; labels--)
            text += std::string(text.empty() ? "" : ".") + "ab"[random() % 2];
        return text;
    };
    auto const isWithin = [](std::string const& leaf, std::string const& subtree) {
        if (subtree.empty() || leaf == subtree)
            return true;
        return leaf.ends_with(subtree.front() == '.' ? subtree : "." + subtree);
    };
    for (int round = 0; round < test::lessWhenSlow(300, 40); round++) {
        std::string const leaf = host();
        std::vector<MadeCertificate> made = {madeLeaf({dnsName(leaf)})};
        bool isAllowed = true;
        for (unsigned i = 0; i < 3; i++) {
            std::vector<std::string> subtrees[2];
            std::vector<Bytes> names[2];
            for (unsigned j = random() % 4; j != 0; j--) {
                bool const isExcluded = random() % 4 == 0;
                subtrees[isExcluded].push_back((random() % 4 == 0 ? "." : "") + host());
                names[isExcluded].push_back(dnsName(subtrees[isExcluded].back()));
            }
            auto const hasLeaf = [&](std::string const& subtree) { return isWithin(leaf, subtree); };
            isAllowed = isAllowed && std::ranges::none_of(subtrees[1], hasLeaf) &&
                        (subtrees[0].empty() || std::ranges::any_of(subtrees[0], hasLeaf));
            made.push_back(madeCa("CA " + std::to_string(i)));
            if (!names[0].empty() || !names[1].empty())
                made.back().withConstraints(names[0], names[1]);
        }
        ASSERT_EQ(explain(made).code, isAllowed ? 0 : static_cast<int>(violated)) << round;
    }
}

TEST(Subtrees, ManyOfThemAndManyNamesTakeNoTimeInTheirProduct) {
    std::vector<Bytes> permitted, excluded, names;
    for (unsigned i = 0; i < test::lessWhenSlow(20000u, 2000u); i++) {
        std::string const number = std::to_string(i);
        permitted.push_back(dnsName(number + ".test"));
        permitted.push_back(mailbox(number + ".test"));
        permitted.push_back(ip(
            {10, 0, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i), 255, 255, 255, 255}));
        excluded.push_back(dnsName("x." + number + ".test"));
        names.push_back(dnsName("www." + number + ".test"));
        names.push_back(mailbox("ann@" + number + ".test"));
        names.push_back(ip({10, 0, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)}));
    }
    MadeChain const chain({madeLeaf(names), madeCa("Lower").withConstraints(permitted, {}),
                           madeCa("Upper").withConstraints({}, excluded), madeCa("Root")});
    PathOptions options;
    options.rules = PathRules::rfc5280;
    EXPECT_EQ(chain.explain(options).code, 0);
}

} // namespace TEST_FILE

// The objects of files in the forms that editors, mail programs and other tools leave them in.
#include "sealkit/der.h"
#include "sealkit/input_kind.h"
#include "sealkit/objects.h"

#include "messages.h"
#include "support/slow.h"

#include <kp/base64.h>

namespace TEST_FILE {

using test::Bytes;
using test::CapturedOutput;

std::string readPki(std::string const& name) {
    std::ifstream file(SEALKIT_TEST_DATA "/pki/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string const chain = readPki("rsa-chain/chain.pem");
std::string const crls = readPki("revoked/crls.pem");

std::vector<std::string> blocksOf(std::string_view text) {
    std::vector<std::string> blocks;
    PemReader reader(text);
    for (PemBlock block; reader.next(&block);)
        blocks.emplace_back(block.whole);
    return blocks;
}

std::string const first = blocksOf(chain).front();

std::string derOf(std::string_view pem) {
    std::string_view label, body;
    Bytes der;
    EXPECT_TRUE(parsePem(pem, &label, &body) && pemDecode(body, &der));
    return {der.begin(), der.end()};
}

std::string framed(std::string const& label, std::string const& der) {
    Bytes const pem = encodePemType(label, Bytes(der.begin(), der.end()));
    return {pem.begin(), pem.end()};
}

std::string replaced(std::string text, std::string_view what, std::string_view by) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

std::string inUtf16(std::string_view text, bool isLittle) {
    std::string units = isLittle ? "\xFF\xFE" : "\xFE\xFF";
    for (char const c : text)
        units += isLittle ? std::string{c, '\0'} : std::string{'\0', c};
    return units;
}

template <typename Octets>
std::string_view viewOf(Octets const& bytes) {
    return {reinterpret_cast<char const*>(bytes.data()), bytes.size()};
}

/// An object with an indefinite length.
std::string inBer(std::string const& der) {
    asn1::parser const whole{asn1::blob(der)};
    return std::string("\x30\x80", 2) + std::string(viewOf(whole.value())) + std::string(2, '\0');
}

std::vector<InputNoteId> idsOf(std::vector<InputNote> const& notes) {
    std::vector<InputNoteId> ids;
    for (InputNote const& note : notes)
        ids.push_back(note.id);
    return ids;
}

std::string element(unsigned tag, std::string const& content) {
    Bytes const bytes = DerEncoder().add(tag, content).take();
    return {bytes.begin(), bytes.end()};
}

std::string const serverAuth = "\x06\x08\x2b\x06\x01\x05\x05\x07\x03\x01";
std::string const emailProtection = "\x06\x08\x2b\x06\x01\x05\x05\x07\x03\x04";

/// The first certificate with trust settings behind it.
std::string trusted(std::string const& settings) {
    return framed("TRUSTED CERTIFICATE", derOf(first) + element(0x30, settings));
}

struct FormCase {
    char const* name;
    std::string text;
    std::vector<InputNoteId> notes;
};

TEST(ReadObjects, TakesACertificateInEveryForm) {
    std::string const der = derOf(first);
    std::string const body = first.substr(first.find('\n') + 1);
    std::string const lines = body.substr(0, body.find('-'));
    using enum InputNoteId;
    FormCase const cases[] = {
        {"PEM", first, {}},
        {"DER", der, {}},
        {"CR LF", replaced(first, "\n", "\r\n"), {}},
        {"CR", replaced(first, "\n", "\r"), {carriageReturns}},
        {"a byte-order mark", "\xEF\xBB\xBF" + first, {}},
        {"UTF-16 LE", inUtf16(first, true), {utf16}},
        {"UTF-16 BE, CR LF", inUtf16(replaced(first, "\n", "\r\n"), false), {utf16}},
        {"UTF-16 without a mark", inUtf16(first, true).substr(2), {utf16}},
        {"indented", "  " + replaced(first, "\n", "\n\t "), {indented}},
        {"headers",
         replaced(first, "CERTIFICATE-----\nM", "CERTIFICATE-----\nVersion: 1\n continued\n\nM"),
         {blockHeaders}},
        {"text around it", "Bag Attributes\n    friendlyName: x\nsubject=CN = x\n" + first + "\nmore\n", {}},
        {"another label", replaced(first, "CERTIFICATE", "X509 CERTIFICATE"), {}},
        {"a label of another kind", replaced(first, "CERTIFICATE", "X509 CRL"), {otherLabel}},
        {"an unknown label", replaced(first, "CERTIFICATE", "THING"), {}},
        {"bare base64", lines, {bareBase64}},
        {"bare base64 in one line without padding",
         replaced(replaced(lines, "\n", ""), "=", ""),
         {bareBase64}},
        {"bare base64 in UTF-16", inUtf16(lines, false), {utf16, bareBase64}},
        {"base64 in one line",
         replaced(replaced(replaced(first, "\n", ""), "E-----M", "E-----\nM"), "-----END", "\n-----END"),
         {}},
        {"all in one line", replaced(first, "\n", ""), {oneLine}},
        {"blanks for line ends", "  " + replaced(first, "\n", "  "), {oneLine}},
        {"escaped line ends", replaced(first, "\n", "\\r\\n") + "\n", {oneLine}},
        {"no line end at the end", first.substr(0, first.size() - 1), {}},
    };
    CapturedOutput output;
    for (FormCase const& form : cases) {
        InputObjects const found = readObjects(form.text);
        ASSERT_EQ(found.objects.size(), 1U) << form.name;
        InputObject const& object = found.objects.front();
        EXPECT_EQ(object.refusal.str(), "") << form.name;
        EXPECT_EQ(object.kind, InputKind::certificate) << form.name;
        ASSERT_NE(object.certificate, nullptr) << form.name;
        EXPECT_EQ(viewOf(object.bytes), der) << form.name;
        EXPECT_EQ(idsOf(found.notes), form.notes) << form.name;
    }
    EXPECT_EQ(output.text(), "");
}

TEST(ReadObjects, GivesEveryObjectOfAFileAndWhyOthersAreRefused) {
    std::string const bad = "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n";
    std::string const note = "-----BEGIN NOTE-----\nMAA=\n-----END NOTE-----\n";
    std::string const broken = "-----BEGIN X509 CRL-----\n****\n-----END X509 CRL-----\n";
    std::string const text = first + bad + crls + note + broken + "-----BEGIN CERTIFICATE-----\n";
    std::vector<InputObject> const objects = readObjects(text).objects;
    size_t const lists = blocksOf(crls).size();
    ASSERT_EQ(objects.size(), 5 + lists);
    EXPECT_TRUE(objects[0].certificate);
    EXPECT_EQ(objects[1].refusal.id, RefusalId::missingElement);
    EXPECT_EQ(objects[1].refusal.block, 2U);
    EXPECT_EQ(objects[1].line, static_cast<size_t>(1 + std::ranges::count(first, '\n')));
    EXPECT_TRUE(objects[2].crl);
    EXPECT_EQ(objects[2 + lists].kind, InputKind::otherDer);
    EXPECT_EQ(objects[2 + lists].label, "NOTE");
    EXPECT_FALSE(objects[2 + lists].refusal);
    EXPECT_EQ(objects[3 + lists].refusal.id, RefusalId::pemMalformedBase64);
    EXPECT_EQ(objects[4 + lists].refusal.id, RefusalId::pemWithoutEnd);
    EXPECT_EQ(objects[4 + lists].refusal.line, static_cast<size_t>(std::ranges::count(text, '\n')));
}

TEST(ReadObjects, AFileWithoutObjectsIsRefused) {
    auto const refusalOf = [](std::string_view text) {
        InputObjects const found = readObjects(text);
        EXPECT_EQ(found.objects.size(), 1U);
        return found.objects.empty() ? RefusalId::none : found.objects.front().refusal.id;
    };
    EXPECT_EQ(refusalOf(""), RefusalId::emptyInput);
    EXPECT_EQ(refusalOf("hello"), RefusalId::unknownForm);
    EXPECT_EQ(refusalOf("\x01\x02"), RefusalId::unknownForm);
    EXPECT_EQ(refusalOf(inUtf16("hello", true)), RefusalId::unknownForm);
    EXPECT_EQ(refusalOf("MAAA"), RefusalId::unknownForm);
    EXPECT_EQ(refusalOf("-----BEGIN CERTIFICATE-----\n"), RefusalId::pemWithoutEnd);
    EXPECT_EQ(refusalOf(derOf(first) + "x"), RefusalId::trailingBytes);
}

TEST(ReadObjects, SeveralObjectsInDerAreSeparate) {
    std::string const certificate = derOf(first), list = derOf(crls);
    std::vector<InputObject> const objects = readObjects(certificate + list + certificate).objects;
    ASSERT_EQ(objects.size(), 3U);
    EXPECT_TRUE(objects[0].certificate && objects[1].crl && objects[2].certificate);
    EXPECT_EQ(readObjects(certificate + list + std::string("\x30\x00", 2)).objects.size(), 1U);
}

TEST(ReadObjects, MessagesAreReadInDerAndBer) {
    Bytes const der = test::readMessage("certs-and-crl.der");
    std::string const definite(der.begin(), der.end());
    asn1::parser outer((asn1::blob(definite)));
    std::string const content(outer.valueStart, outer.valueEnd);
    std::string const indefinite = "\x30\x80" + content + std::string(2, '\0');
    for (auto const& [text, notes] :
         {std::pair{definite, 0U}, std::pair{indefinite, 1U}, std::pair{framed("PKCS7", definite), 0U},
          std::pair{framed("CERTIFICATE", indefinite), 2U}}) {
        InputObjects const found = readObjects(text);
        ASSERT_EQ(found.objects.size(), 1U);
        ASSERT_TRUE(found.objects[0].message) << found.objects[0].refusal.str();
        EXPECT_FALSE(found.objects[0].message->certificates.empty());
        EXPECT_FALSE(found.objects[0].message->crls.empty());
        EXPECT_EQ(viewOf(found.objects[0].bytes), definite);
        EXPECT_EQ(found.notes.size(), notes);
    }
}

TEST(ReadObjects, KeysKeepTheFormThatTheirLoadersTake) {
    std::string const encrypted = "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
                                  "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\nAAAA\n"
                                  "-----END RSA PRIVATE KEY-----\n";
    InputObjects const found = readObjects("   " + replaced(encrypted, "\n", "\n   ") + "\n" + "\n");
    ASSERT_EQ(found.objects.size(), 1U);
    EXPECT_EQ(found.objects[0].kind, InputKind::encryptedPrivateKey);
    EXPECT_EQ(viewOf(found.objects[0].bytes), encrypted);
    EXPECT_EQ(idsOf(found.notes), std::vector{InputNoteId::indented});
    std::string const openssh =
        "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n";
    EXPECT_EQ(readObjects(openssh).objects.at(0).kind, InputKind::opensshPrivateKey);
    EXPECT_EQ(readObjects("ssh-ed25519 AAAA me\n").objects.at(0).kind, InputKind::opensshPublicKey);
}

TEST(ReadObjects, TrustSettingsAreValuesBesideTheCertificate) {
    InputObjects const plain = readObjects(framed("TRUSTED CERTIFICATE", derOf(first)));
    ASSERT_TRUE(plain.objects.at(0).certificate);
    EXPECT_FALSE(plain.objects[0].trust);
    EXPECT_TRUE(plain.notes.empty());

    std::string const settings = element(0x30, serverAuth) + element(0xA0, emailProtection) +
                                 element(0x0C, "me") + element(0x04, "id") + element(0xA1, "");
    InputObjects const found = readObjects(trusted(settings));
    ASSERT_TRUE(found.objects.at(0).certificate) << found.objects[0].refusal.str();
    ASSERT_TRUE(found.objects[0].trust);
    EXPECT_TRUE(found.objects[0].trust->isLimited());
    EXPECT_EQ(found.objects[0].trust->str(), "trusted for tls-server; rejected for email-protection");
    EXPECT_EQ(found.objects[0].trust->alias, "me");
    EXPECT_EQ(viewOf(found.objects[0].bytes), derOf(first));
    EXPECT_EQ(idsOf(found.notes), std::vector{InputNoteId::trustSettings});
    EXPECT_EQ(found.notes[0].block, 1U);

    std::string const any = std::string("\x06\x04\x55\x1d\x25\x00", 6);
    EXPECT_FALSE(readObjects(trusted(element(0x0C, "me"))).objects.at(0).trust->isLimited());
    EXPECT_FALSE(readObjects(trusted(element(0x30, any))).objects.at(0).trust->isLimited());
    EXPECT_TRUE(
        readObjects(trusted(element(0x30, any) + element(0xA0, any))).objects.at(0).trust->isLimited());

    // Settings that cannot be read may limit it.
    std::string many;
    for (int i = 0; i < 300; i++)
        many += serverAuth;
    for (std::string const& malformed :
         {element(0x30, "x"), element(0x02, "x"), element(0xA1, "") + "x", element(0x30, many)}) {
        InputObject const object = readObjects(trusted(malformed)).objects.at(0);
        EXPECT_TRUE(object.refusal);
        EXPECT_FALSE(object.certificate);
    }
}

TEST(ReadObjects, NoMoreObjectsThanAskedFor) {
    std::vector<InputObject> const objects = readObjects(chain + chain, {.maxObjects = 2}).objects;
    ASSERT_EQ(objects.size(), 3U);
    EXPECT_TRUE(objects[1].certificate);
    EXPECT_EQ(objects[2].refusal.id, RefusalId::inputTooLarge);
}

TEST(MakePlain, LeavesWhatTheLoadersTakeAsItIs) {
    WipedBytes plain;
    std::vector<InputNote> notes;
    for (std::string const& text : {first, replaced(first, "\n", "\r\n"), derOf(first), std::string("hello"),
                                    std::string("  text\rwithout PEM"), std::string()})
        EXPECT_FALSE(makePlain(text, &plain, &notes));
    // Text within an object.
    EXPECT_FALSE(makePlain(element(0x30, element(0x04, " -----BEGIN X-----\r")), &plain, &notes));
    EXPECT_TRUE(plain.empty());
    EXPECT_TRUE(notes.empty());
}

TEST(MakePlain, MakesDerOfRequestsAndKeysInBer) {
    std::string const request = readPki("request.pem");
    for (std::string const& der :
         {derOf(request), std::string(viewOf(test::readMessage("p12-alice-key.der")))}) {
        std::string const ber = inBer(der);
        WipedBytes plain;
        std::vector<InputNote> notes;
        ASSERT_TRUE(makePlain(ber, &plain, &notes));
        EXPECT_EQ(viewOf(plain), der);
        ASSERT_EQ(notes.size(), 1U);
        EXPECT_EQ(notes[0].id, InputNoteId::ber);
        for (size_t size = 2; size < ber.size(); size++)
            EXPECT_FALSE(makePlain(ber.substr(0, size), &plain, nullptr)) << size;
    }
    // Their readers decide on BER, which the platform's rules do not take.
    WipedBytes plain;
    EXPECT_FALSE(makePlain(inBer(derOf(first)), &plain, nullptr));
    EXPECT_FALSE(makePlain(inBer(derOf(crls)), &plain, nullptr));
    for (char const* const name : {"attached.der", "p12-openssl-3des.p12"})
        EXPECT_FALSE(makePlain(inBer(std::string(viewOf(test::readMessage(name)))), &plain, nullptr)) << name;
    EXPECT_TRUE(plain.empty());
}

TEST(ReadObjects, BlocksInOneLineAreSeparate) {
    std::string const text =
        "a\n" + replaced(first + replaced(first, "CERT", "X509 CERT"), "\n", "\\n") + "\"\n" + first;
    InputObjects const found = readObjects(text);
    ASSERT_EQ(found.objects.size(), 3U);
    for (InputObject const& object : found.objects)
        EXPECT_TRUE(object.certificate) << object.refusal.str();
    // Nothing is made of what is not base64, or is not whole.
    for (std::string const& bad :
         {std::string("-----BEGIN CERTIFICATE-----\\x\\-----END CERTIFICATE-----"),
          std::string("-----BEGIN CERTIFICATE-----MAA-----END CERTIFICATE"),
          std::string("-----BEGIN CERTIFICATE----------END "), std::string("-----BEGIN -----END -----")})
        for (InputObject const& object : readObjects(bad).objects)
            EXPECT_TRUE(object.refusal) << bad;
}

TEST(ReadObjects, TextWithinACutObjectIsNotRead) {
    std::string const object = element(0x30, element(0x04, "\n" + first + std::string(200, 'x')));
    for (std::string const& cut : {object.substr(0, object.size() - 1), object + "x"}) {
        EXPECT_EQ(findInputKind(cut), InputKind::otherDer);
        std::vector<InputObject> const objects = readObjects(cut).objects;
        ASSERT_EQ(objects.size(), 1U);
        EXPECT_FALSE(objects[0].certificate);
    }
}

// What takes quadratic time does not end.
TEST(ReadObjects, LargeHostileTextsTakeLinearTime) {
    size_t const size = test::lessWhenSlow<size_t>(1U << 17, 1U << 14);
    for (std::string const unit :
         {"-----BEGIN ", "-----BEGIN X-----\n", " -----BEGIN X-----\r", "-----BEGIN X-----\na:b\n",
          "-----END ", "\r", " ", "M", "\xEF\xBB\xBF", "-----BEGIN X-----\n-----END ",
          "-----BEGIN X-----AAAA-----END X-----", "-----BEGIN X-----\\\\-----END "}) {
        std::string text;
        while (text.size() < size)
            text += unit;
        for (std::string const& form : {text, " " + text, inUtf16(text, true)})
            EXPECT_FALSE(readObjects(form, {.maxObjects = 10}).objects.empty()) << unit;
    }
    std::string const small = element(0x30, element(0x02, "1"));
    std::string many;
    while (many.size() < size)
        many += small;
    EXPECT_EQ(readObjects(many).objects.size(), 1U);
}

TEST(MakePlain, KeepsTheNumbersOfLines) {
    std::string const text = "a\rb\r\n  " + replaced(first, "\n", "\r  ");
    WipedBytes plain;
    ASSERT_TRUE(makePlain(text, &plain, nullptr));
    PemReader reader(viewOf(plain));
    PemBlock block;
    ASSERT_TRUE(reader.next(&block));
    EXPECT_EQ(block.line, 3U);
}

TEST(InputNotes, EachIdHasItsRow) {
    for (size_t i = 0; i < inputNotes().size(); i++) {
        EXPECT_EQ(static_cast<size_t>(inputNotes()[i].id), i);
        EXPECT_NE(InputNote({inputNotes()[i].id, 2}).str().find("block 2: "), std::string::npos);
    }
}

} // namespace TEST_FILE

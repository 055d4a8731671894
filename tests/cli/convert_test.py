"""The verb convert, and the forms of files that every verb takes."""
import base64
import stat

from support import CA, ProgramTest, openssl, peer

PASSWORD = "correct horse"
FAST = ("--iterations", "1000")


def der_of(pem):
    body = pem.partition(b"-----\n")[2].partition(b"-----END")[0]
    return base64.b64decode(body)


class ConvertTest(ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.issue("root", extensions=CA)
        cls.issue("leaf", issuer="root")
        cls.pem = (cls.dir / "leaf.pem").read_bytes()
        cls.root = (cls.dir / "root.pem").read_bytes()
        cls.pem = b"-----BEGIN" + cls.pem.partition(b"-----BEGIN")[2]
        cls.root = b"-----BEGIN" + cls.root.partition(b"-----BEGIN")[2]
        cls.key = (cls.dir / "leaf.key").read_bytes()
        cls.der = der_of(cls.pem)
        cls.write("leaf.der", cls.der)
        cls.write("both.pem", cls.pem + cls.root)
        cls.write("password", PASSWORD)
        cls.write("other", "another password")
        cls.bundle = openssl("crl2pkcs7", "-nocrl", "-certfile", cls.dir / "both.pem")
        cls.write("both.p7b", cls.bundle)
        cls.trusted = openssl("x509", "-in", cls.dir / "root.pem", "-trustout", "-addtrust", "serverAuth", "-addreject", "emailProtection")

    def convert(self, *arguments, stdin=b"", status=0):
        return self.expect(status, "convert", *arguments, stdin=stdin)

    def made(self, *arguments, stdin=b"", status=0):
        """What is written to a file, and its mode."""
        path = self.dir / "made"
        path.unlink(missing_ok=True)
        result = self.convert(*arguments, "-o", path, stdin=stdin, status=status)
        self.said = result.err
        return path.read_bytes()

    def mode(self):
        return stat.S_IMODE((self.dir / "made").stat().st_mode)

    # --- Forms that are understood ---

    def test_every_form_becomes_the_same_pem(self):
        text = self.pem.decode()
        body = "".join(text.splitlines(keepends=True)[1:-1])
        for form in (self.der, text.encode("utf-16"), text.replace("\n", "\r").encode(), b"\xef\xbb\xbf \t" + self.pem.replace(b"\n", b"\n \t"),
                     body.encode(), text.replace("CERTIFICATE", "X509 CERTIFICATE").encode(), openssl("x509", "-in", self.dir / "leaf.pem", "-trustout"),
                     text.replace("E-----\nM", "E-----\nVersion: 1\n\nM", 1).encode()):
            with self.subTest(form=form[:40]):
                self.assertEqual(self.convert("--to", "pem", "-", stdin=form).out.encode(), self.pem)

    def test_verbs_that_take_certificates_take_every_form(self):
        root = self.root.decode()
        chain = self.bundle.decode()
        forms = {"utf16.pem": root.encode("utf-16"), "returns.pem": root.replace("\n", "\r").encode(), "indented.pem": ("  " + root.replace("\n", "\n  ")).encode(),
                 "bare.txt": "".join(root.splitlines()[1:-1]).encode(), "label.pem": root.replace("CERTIFICATE", "X509 CERTIFICATE").encode(),
                 "root.p7b": openssl("crl2pkcs7", "-nocrl", "-certfile", self.dir / "root.pem", "-outform", "DER")}
        for usage, (name, content) in enumerate(forms.items(), 1):
            self.write(name, content)
            with self.subTest(name=name):
                result = self.expect(0, "verify", "--ca", name, "--certificates", name, "-", stdin=chain.encode("utf-16"))
                self.assertTrue(result.out.endswith("OK\n"), result)
                self.assertIn("added: ", self.expect(0, "trust", "add", "--usage", usage, name).out)
        password = ("--password-file", "password", *FAST)
        self.expect(0, "p12", "export", "-k", "leaf.key", "--certificate", "both.p7b", *password, "-o", "from-bundle.p12")

    def test_a_key_in_utf16(self):
        self.write("utf16.key", self.key.decode().encode("utf-16"))
        self.assertEqual(self.expect(0, "key", "public", "utf16.key").out, self.expect(0, "key", "public", "leaf.key").out)

    def test_trust_settings_never_make_a_certificate_more_trusted(self):
        self.write("trusted.pem", self.trusted)
        said = self.expect(2, "trust", "add", "trusted.pem").err
        for words in ("trust settings limit", "trusted for tls-server; rejected for email-protection", "sealkit convert", "Nothing was added"):
            self.assertIn(words, said)
        self.assertIn("trust settings limit", self.expect(2, "verify", "--ca", "trusted.pem", "leaf.pem").err)
        # As a part of the chain it is not trusted anyway.
        result = self.expect(0, "verify", "--ca", "root.pem", "leaf.pem", "trusted.pem")
        self.assertIn("note: trusted.pem: block 1: OpenSSL's trust settings", result.err)
        self.assertEqual(self.made("trusted.pem", status=2), self.root)
        self.assertIn("trust settings are left out: trusted for tls-server", self.said)

    # --- Targets ---

    def test_the_usual_other_form(self):
        self.assertEqual(self.made("-", stdin=self.pem), self.der)
        self.assertEqual(self.made("leaf.der"), self.pem)
        self.assertEqual(self.made("both.p7b"), self.pem + self.root)
        self.assertIn(b"BEGIN PKCS7", self.made("both.pem"))
        self.assertIn("--to", self.convert("both.pem", "leaf.key", status=2).err)

    def test_comments(self):
        text = self.convert("--to", "pem", "--comments", "leaf.der").out
        self.assertRegex(text, r"^subject=.*CN=leaf\nissuer=.*CN=root\n-----BEGIN CERTIFICATE")
        self.assertEqual(openssl("x509", "-outform", "DER", input=text.encode()), self.der)

    def test_der_holds_one_object(self):
        result = self.convert("--to", "der", "both.pem", "-o", "two.der", status=2)
        self.assertIn("DER holds one object, and there are 2: --to p7b", result.err)
        self.assertFalse((self.dir / "two.der").exists())

    def test_bundles_that_peers_read(self):
        crl = self.dir / "root.crl"
        self.expect(0, "crl", "new", "-k", "root.key", "--ca", "root.pem", "-o", crl)
        pem = self.made("--to", "p7b", "both.pem", "root.crl", "leaf.der")
        self.assertIn("is a duplicate", self.said)
        self.assertEqual(self.mode() & 0o400, 0o400)
        shown = openssl("pkcs7", "-print_certs", "-noout", input=pem)
        self.assertEqual(shown.count(b"subject="), 2)
        self.write("made.p7b", pem)
        self.assertEqual(peer("certtool", "--p7-info", "--infile", self.dir / "made.p7b").count(b"BEGIN CERTIFICATE"), 2)
        self.assertEqual(self.convert("--to", "pem", "made.p7b").out.count("BEGIN CERTIFICATE"), 2)
        self.assertEqual(self.convert("--to", "pem", "made.p7b").out.count("BEGIN X509 CRL"), 1)
        self.assertEqual(peer("keytool", "-printcert", "-file", self.dir / "made.p7b").count(b"Owner: "), 2)

    def test_what_a_form_cannot_hold_is_named(self):
        self.convert("--to", "p7b", "both.pem", "leaf.key", "-o", "some.p7b", status=2)
        result = self.convert("--to", "p7b", "leaf.key", status=2)
        self.assertIn("leaf.key: block 1: this private key cannot be in a PKCS#7 bundle", result.err)
        self.assertEqual(result.out, "")
        result = self.convert("--to", "pem", "-", stdin=b"-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n" + self.pem, status=2)
        self.assertIn("block 1", result.err)
        self.assertEqual(result.out.encode(), self.pem)
        self.convert("-", stdin=b"hello", status=2)
        self.convert("missing", status=2)
        self.convert("--to", "xml", "leaf.pem", status=3)

    # --- Keys ---

    def test_pkcs12_there_and_back(self):
        self.made("--to", "p12", "leaf.key", "root.pem", "leaf.pem", "--out-password-file", "password", *FAST)
        self.assertEqual(self.mode(), 0o600)
        (self.dir / "made").rename(self.dir / "made.p12")
        shown = openssl("pkcs12", "-in", self.dir / "made.p12", "-passin", f"pass:{PASSWORD}", "-nodes")
        self.assertEqual(shown.count(b"BEGIN CERTIFICATE"), 2)
        self.assertEqual(shown.count(b"localKeyID"), 2)
        self.assertIn(b"PrivateKeyEntry", peer("keytool", "-list", "-keystore", self.dir / "made.p12", "-storepass", PASSWORD))
        # The key keeps the password unless somebody says otherwise.
        text = self.made("made.p12", "--password-file", "password", *FAST)
        self.assertIn(b"BEGIN ENCRYPTED PRIVATE KEY", text)
        self.assertEqual(self.mode(), 0o600)
        openssl("pkey", "-passin", f"pass:{PASSWORD}", "-noout", input=text)
        text = self.made("made.p12", "--password-file", "password", "--unencrypted")
        self.assertEqual(openssl("pkey", "-outform", "DER", input=text), openssl("pkey", "-in", self.dir / "leaf.key", "-outform", "DER"))
        text = self.made("made.p12", "--password-file", "password", "--out-password-file", "other", *FAST)
        openssl("pkey", "-passin", "pass:another password", "-noout", input=text)
        self.assertIn("wrong", self.convert("made.p12", "--password-file", "other", status=1).err)
        self.convert("made.p12", status=3)
        bundle = self.convert("--to", "p7b", "made.p12", "--password-file", "password", status=2)
        self.assertIn("cannot be in a PKCS#7 bundle", bundle.err)
        self.assertIn("BEGIN PKCS7", bundle.out)

    def test_names_of_pkcs12_become_comments(self):
        openssl("pkcs12", "-export", "-in", self.dir / "leaf.pem", "-inkey", self.dir / "leaf.key", "-name", "my name", "-out", self.dir / "named.p12",
                "-passout", f"pass:{PASSWORD}")
        text = self.made("named.p12", "--password-file", "password", "--unencrypted").decode()
        self.assertEqual(text.count("friendlyName: my name\n"), 2)
        self.made("named.p12", "--to", "p7b", "--password-file", "password", status=2)
        self.assertIn('PKCS#7 has no names: "my name" is left out', self.said)
        # Another file of that kind keeps them.
        self.made("named.p12", "--to", "p12", "--password-file", "password", *FAST)
        self.assertIn(b"friendlyName: my name", openssl("pkcs12", "-in", self.dir / "made", "-passin", f"pass:{PASSWORD}", "-nodes"))

    def test_a_trust_store_of_java_stays_one(self):
        self.expect(0, "p12", "export", "--trust-store", "--certificate", "root.pem", "--name", "the root", "--password-file", "password", *FAST,
                    "-o", "trust.p12")
        self.made("--to", "p12", "trust.p12", "--password-file", "password", "--out-password-file", "other", *FAST)
        (self.dir / "made").rename(self.dir / "trust-again.p12")
        text = peer("keytool", "-list", "-v", "-keystore", self.dir / "trust-again.p12", "-storepass", "another password").decode()
        self.assertIn("Entry type: trustedCertEntry\n", text)
        self.assertIn("Alias name: the root\n", text)

    def test_what_is_weak_or_vouched_for_by_nobody_is_named(self):
        for options, words in ((["-nomac"], "warning: old.p12: it is not authenticated"),
                               (["-legacy", "-certpbe", "PBE-SHA1-DES"], "note: old.p12: is weakly encrypted (DES-CBC)")):
            openssl("pkcs12", "-export", "-in", self.dir / "leaf.pem", "-inkey", self.dir / "leaf.key", *options, "-out", self.dir / "old.p12",
                    "-passout", f"pass:{PASSWORD}")
            self.made("old.p12", "--password-file", "password", "--unencrypted")
            self.assertIn(words, self.said)
        self.write("old.key", openssl("pkcs8", "-topk8", "-in", self.dir / "leaf.key", "-v1", "PBE-MD5-DES", "-passout", f"pass:{PASSWORD}",
                                      "-provider", "default", "-provider", "legacy"))
        made = self.made("--to", "pem", "old.key", "--password-file", "password", "--unencrypted")
        self.assertEqual(openssl("pkey", "-outform", "DER", input=made), openssl("pkey", "-in", self.dir / "leaf.key", "-outform", "DER"))
        self.assertIn("note: old.key: block 1: is weakly encrypted (DES-CBC)", self.said)

    def test_reports_in_json(self):
        document = self.convert("--json", "--to", "pem", "both.p7b", "leaf.key", "-o", "reported.pem").json
        self.assertEqual((document["output"], document["form"], document["bytes"]), ("reported.pem", "pem", (self.dir / "reported.pem").stat().st_size))
        self.assertEqual([(one["object"], one["source"]) for one in document["objects"]],
                         [("certificate", "both.p7b: block 1")] * 2 + [("private key", "leaf.key: block 1")])
        document = self.convert("--json", "--to", "p7b", "both.p7b", "leaf.key", "-o", "reported.p7b", status=2).json
        self.assertEqual([one["object"] for one in document["objects"]], ["certificate"] * 2)
        self.assertIn("leaf.key: block 1", document["problems"][0]["text"])
        self.assertEqual(self.convert("--json", "missing", status=2).json["verdict"], "UNREADABLE")
        added = self.expect(0, "trust", "add", "--json", "--usage", "0x40", "root.pem").json["entries"]
        self.assertEqual([(one["added"], one["usage"]) for one in added], [(True, "0x40")])
        again = self.expect(0, "trust", "add", "--json", "--usage", "0x40", "root.pem").json["entries"]
        self.assertEqual([(one["id"], one["added"]) for one in again], [(added[0]["id"], False)])

    def test_objects_in_ber(self):
        def ber(der):
            return b"\x30\x80" + der[{0x82: 4, 0x81: 3}.get(der[1], 2):] + b"\0\0"
        def framed(label, der):
            return b"-----BEGIN %s-----\n%s-----END %s-----\n" % (label, base64.encodebytes(der), label)
        key, request = der_of(self.key), openssl("req", "-new", "-key", self.dir / "leaf.key", "-subj", "/CN=x", "-outform", "DER")
        locked = openssl("pkcs8", "-topk8", "-in", self.dir / "leaf.key", "-passout", f"pass:{PASSWORD}", "-outform", "DER")
        traditional = openssl("ec", "-in", self.dir / "leaf.key", "-outform", "DER")
        public = self.expect(0, "key", "public", "leaf.key").out
        for label, der in ((b"PRIVATE KEY", key), (b"ENCRYPTED PRIVATE KEY", locked), (b"EC PRIVATE KEY", traditional), (b"CERTIFICATE REQUEST", request),
                           (b"CERTIFICATE", self.der)):
            for form in (ber(der), framed(label, ber(der))):
                with self.subTest(label, form=form[:4]):
                    self.assertEqual(self.expect(0, "key", "public", "--password-file", "password", "-", stdin=form).out, public)
                    self.assertEqual(der_of(self.made("--to", "pem", "-", stdin=form)), der)
        self.expect(0, "cert", "issue", "--ca", "root.pem", "-k", "root.key", "--profile", "client", "--accept-names", "-", "-o", "issued.pem",
                    stdin=ber(request))

    def test_what_is_not_trusted_says_what_to_do(self):
        message = openssl("cms", "-sign", "-signer", self.dir / "leaf.pem", "-inkey", self.dir / "leaf.key", "-certfile", self.dir / "root.pem", "-outform", "DER",
                          "-nodetach", "-binary", "-in", self.dir / "password")
        self.write("signed.der", message)
        openssl("pkcs12", "-export", "-nokeys", "-in", self.dir / "root.pem", "-out", self.dir / "root.p12", "-passout", f"pass:{PASSWORD}")
        peer("keytool", "-importcert", "-noprompt", "-alias", "x", "-file", self.dir / "root.pem", "-keystore", self.dir / "old.jks", "-storetype", "JKS",
             "-storepass", PASSWORD)
        for verb in (["show"], ["convert"], ["p12", "import"], ["p12", "show"], ["verify", "leaf.pem", "--ca"]):
            said = self.expect(2, *verb, "old.jks").err
            self.assertIn("Java keystore (JKS, JCEKS)", said)
            self.assertIn('"keytool -importkeystore -deststoretype pkcs12" makes PKCS#12 of it', said)
        for name, found, advice in (("signed.der", "message (PKCS#7, CMS)", '"sealkit cms certificates" writes'),
                                    ("root.p12", "PKCS#12 file", '"sealkit p12 import --certificates-only" writes')):
            said = self.expect(2, "verify", "leaf.pem", "--ca", name).err
            self.assertIn(f"found: {found})", said)
            self.assertIn(advice, said)
            self.assertIn("Nothing was added.", self.expect(2, "trust", "add", name).err)

    def test_forms_of_keys(self):
        traditional = self.made("--to", "traditional", "leaf.key")
        self.assertIn(b"BEGIN EC PRIVATE KEY", traditional)
        self.assertEqual(self.mode(), 0o600)
        self.assertEqual(openssl("ec", "-outform", "DER", input=traditional), der_of(traditional))
        modern = self.made("-", stdin=traditional)
        self.assertEqual(openssl("pkey", input=modern), openssl("pkey", "-in", self.dir / "leaf.key"))
        self.assertEqual(self.made("--to", "der", "leaf.key"), der_of(self.key))
        self.assertEqual(self.made("--to", "pem", "-", stdin=der_of(self.key)), self.key)
        self.assertEqual(self.made("--to", "pem", "-", stdin=der_of(traditional)), traditional)
        encrypted = openssl("pkcs8", "-topk8", "-in", self.dir / "leaf.key", "-passout", f"pass:{PASSWORD}")
        # Its frame alone changes: no password is needed.
        self.assertEqual(self.made("-", stdin=encrypted), der_of(encrypted))
        self.assertEqual(self.made("-", stdin=der_of(encrypted)), encrypted)
        old = openssl("ec", "-in", self.dir / "leaf.key", "-aes128", "-passout", f"pass:{PASSWORD}")
        self.assertEqual(self.made("--to", "pem", "-", stdin=old), old)
        for arguments, label in ((["--unencrypted"], b"BEGIN PRIVATE KEY"), (FAST, b"BEGIN ENCRYPTED PRIVATE KEY")):
            self.assertIn(label, self.made(*arguments, "--password-file", "password", "-", stdin=old))
        result = self.convert("--to", "traditional", "--password-file", "password", "-", stdin=encrypted, status=2)
        self.assertIn("give --unencrypted", result.err)
        self.assertEqual(result.out, "")
        self.assertIn(b"BEGIN EC", self.made("--to", "traditional", "--unencrypted", "--password-file", "password", "-", stdin=encrypted))
        ed25519 = openssl("genpkey", "-algorithm", "ED25519")
        self.assertIn("no traditional form", self.convert("--to", "traditional", "-", stdin=ed25519, status=2).err)
        public = openssl("pkey", "-in", self.dir / "leaf.key", "-pubout")
        self.assertEqual(self.made("-", stdin=public), der_of(public))
        self.assertEqual(self.made("-", stdin=der_of(public)), public)

    def test_what_is_not_supported_is_brought_into_another_frame(self):
        unknown = openssl("genpkey", "-algorithm", "ED448", "-outform", "DER")
        self.assertIn(b"BEGIN PRIVATE KEY", self.made("--to", "pem", "-", stdin=unknown))

    def test_forms_of_openssh(self):
        for kind in ("ed25519", "ecdsa", "rsa"):
            theirs = self.dir / f"ssh-{kind}"
            peer("ssh-keygen", "-q", "-t", kind, "-N", "", "-C", "me at home", "-f", theirs)
            line = theirs.with_suffix(".pub").read_bytes()
            pkcs8 = self.made(theirs)
            self.assertTrue(pkcs8.startswith(b"friendlyName: me at home\n-----BEGIN PRIVATE KEY"))
            public = openssl("pkey", "-pubout", input=pkcs8)
            self.assertEqual(self.convert("--to", "pem", theirs.with_suffix(".pub")).out.encode(), b"friendlyName: me at home\n" + public)
            self.assertEqual(self.made("--to", "openssh", theirs.with_suffix(".pub")), line)
            self.assertEqual(self.made("--to", "openssh", "-", stdin=public).split(), line.split()[:2])
            self.made("--to", "openssh", "-", stdin=pkcs8)
            self.assertEqual(self.mode(), 0o600)
            self.assertEqual(peer("ssh-keygen", "-y", "-f", self.dir / "made").split()[:2], line.split()[:2])
        self.assertIn("has no such form", self.convert("--to", "openssh", "leaf.pem", status=2).err)
        peer("ssh-keygen", "-q", "-t", "ed25519", "-N", PASSWORD, "-f", self.dir / "closed")
        self.assertIn("ssh-keygen -p", self.convert("closed", status=2).err)

    def test_requests_and_messages(self):
        request = openssl("req", "-new", "-key", self.dir / "leaf.key", "-subj", "/CN=x")
        self.assertEqual(self.made("-", stdin=request), der_of(request))
        self.assertEqual(self.made("-", stdin=der_of(request)), request)
        message = openssl("cms", "-sign", "-signer", self.dir / "leaf.pem", "-inkey", self.dir / "leaf.key", "-outform", "DER", "-binary", "-nodetach",
                          "-in", self.dir / "password")
        pem = self.made("--to", "pem", "-", stdin=message)
        self.assertIn(b"BEGIN PKCS7", pem)
        openssl("cms", "-verify", "-purpose", "any", "-CAfile", self.dir / "root.pem", "-inform", "PEM", input=pem)

    def test_usage(self):
        self.assertIn("standard input", self.convert("-", "-", status=3).err)
        self.convert("--unencrypted", "--encrypt", "leaf.key", status=3)
        self.convert(status=3)
        self.write("there", "x")
        self.convert("leaf.der", "-o", "there", status=2)
        self.convert("leaf.der", "-o", "there", "--force")
        self.run_examples("convert")

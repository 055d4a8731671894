"""The verb key, and show for keys."""
import base64
import os
import re
import stat
import unittest

from support import ProgramTest, TerminalSession, openssl, peer, some

# Few iterations: the tests are not about how long they take.
FAST = ("--iterations", "1000")

CURVES = {"p192": "prime192v1", "p224": "secp224r1", "p256": "prime256v1", "p384": "secp384r1", "p521": "secp521r1"}


class KeyTest(ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.write("password", "correct horse\n")
        cls.write("wrong", "battery staple\n")
        cls.new_key("rsa", "RSA")
        cls.new_key("ec")
        cls.new_key("ed", "Ed25519")
        openssl("pkcs8", "-topk8", "-in", cls.dir / "ec.key", "-passout", "pass:correct horse", "-out", cls.dir / "encrypted.key")

    def public_of(self, path, *options):
        return openssl("pkey", "-in", self.dir / path, "-pubout", *options).decode()

    def mode(self, path):
        return stat.S_IMODE((self.dir / path).stat().st_mode)

    def assertKey(self, path, like, *options):
        """PATH holds the private key of LIKE in PKCS#8, for its owner alone."""
        text = (self.dir / path).read_text()
        label = "ENCRYPTED PRIVATE KEY" if options else "PRIVATE KEY"
        self.assertTrue(text.startswith(f"-----BEGIN {label}-----\n") and text.endswith(f"\n-----END {label}-----\n"), text)
        self.assertEqual(self.public_of(path, *options), self.public_of(like, *(options if like == path else ())))
        self.assertEqual(self.mode(path), 0o600)


class NewTest(KeyTest):
    def test_every_type(self):
        for name in (*CURVES, "ed25519", "x25519"):
            self.expect(0, "key", "new", name, "-o", f"{name}.key")
            shown = openssl("pkey", "-in", self.dir / f"{name}.key", "-noout", "-text").decode()
            self.assertIn(f"ASN1 OID: {CURVES[name]}" if name in CURVES else f"{name.upper()} Private-Key", shown)
            self.assertKey(f"{name}.key", f"{name}.key")
            self.assertEqual(self.expect(0, "key", "public", f"{name}.key").out, self.public_of(f"{name}.key"))
        made = self.expect(0, "key", "new", "p256").out
        self.assertNotEqual(made, self.expect(0, "key", "new", "p256").out)
        self.assertTrue(made.startswith("-----BEGIN PRIVATE KEY-----\n"))

    def test_rsa(self):
        self.expect(0, "key", "new", "RSA-2048", "-o", "new-rsa.key")
        text = openssl("pkey", "-in", self.dir / "new-rsa.key", "-noout", "-text", "-check").decode()
        self.assertIn("Key is valid", text)
        self.assertIn("(2048 bit, 2 primes)", text)
        self.assertKey("new-rsa.key", "new-rsa.key")

    def test_other_names(self):
        for name, curve in some((("prime256v1", "p256"), ("P-256", "p256"), ("secp256r1", "p256"), ("nistp384", "p384"), ("secp384r1", "p384"),
                                 ("P521", "p521"), ("prime192v1", "p192"), ("secp224r1", "p224"))):
            self.assertIn(f"curve: {curve}\n", self.expect(0, "show", "-", stdin=self.expect(0, "key", "new", name).out.encode()).out)
        self.assertIn("type: Ed25519", self.expect(0, "show", "-", stdin=self.expect(0, "key", "new", "Ed25519").out.encode()).out)

    def test_what_cannot_be_made(self):
        for arguments in some(([], ["dsa"], ["p257"], ["rsa-"], ["rsa-x"], ["rsa-1024"], ["rsa-2049"], ["rsa-8194"], ["rsa-99999999999"],
                               ["rsa", "--bits", "2047"], ["rsa", "--bits", "1024"], ["rsa-2048", "--bits", "2048"], ["p256", "--bits", "2048"],
                               ["p256", "--iterations", "2000"], ["p256", "--password", "x", "--iterations", "999"],
                               ["p256", "--password", "x", "--iterations", "10000001"], ["p256", "--password", "x", "--password-file", "password"])):
            result = self.expect(3, "key", "new", *arguments, "-o", "none.key")
            self.assertEqual(result.out, "")
            self.assertFalse((self.dir / "none.key").exists())
        self.expect(3, "key")
        self.expect(3, "key", "old")

    def test_files_are_not_replaced_unless_asked(self):
        path = self.write("there.key", "something else\n")
        path.chmod(0o644)
        for arguments in (["new", "p256"], ["public", "ec.key"], ["encrypt", "ec.key", "--password", "x"], ["decrypt", "ec.key"]):
            result = self.expect(2, "key", *arguments, "-o", "there.key")
            self.assertEqual(result.err, "sealkit: there.key: exists already (--force replaces it)\n")
            self.assertEqual(path.read_text(), "something else\n")
        # A secret never takes the rights that others had to what was there.
        self.expect(0, "key", "new", "p256", "-o", "there.key", "--force")
        self.assertKey("there.key", "there.key")
        path.chmod(0o666)
        (self.dir / "link.key").symlink_to("there.key")
        self.expect(0, "key", "decrypt", "ec.key", "-o", "link.key", "--force")
        self.assertTrue((self.dir / "link.key").is_symlink())
        self.assertKey("there.key", "ec.key")
        # What is public keeps them.
        path.chmod(0o640)
        self.expect(0, "key", "public", "ec.key", "-o", "there.key", "--force")
        self.assertEqual((path.read_text(), self.mode("there.key")), (self.public_of("ec.key"), 0o640))

    def test_encrypted(self):
        self.expect(0, "key", "new", "p384", "--password-file", "password", "-o", "new-encrypted.key", *FAST)
        self.assertKey("new-encrypted.key", "new-encrypted.key", "-passin", f"file:{self.dir / 'password'}")
        self.assertRaises(AssertionError, self.public_of, "new-encrypted.key", "-passin", "pass:x")
        self.assertIn("iterations: 1000\n", self.expect(0, "show", "new-encrypted.key").out)
        default = self.expect(0, "key", "new", "p256", "--password", "x").out
        text = self.expect(0, "show", "-", stdin=default.encode()).out
        for line in ("scheme: PBES2", "cipher: AES-256-CBC", "key derivation: PBKDF2 with HMAC-SHA256", "iterations: 100000"):
            self.assertIn(line + "\n", text)

    def test_empty_passwords_are_refused(self):
        for content in (b"", b"\n", b"\r\nsecond\n"):
            self.write("empty", content)
            result = self.expect(2, "key", "new", "p256", "--password-file", "empty", "-o", "none.key")
            self.assertEqual(result.err, "sealkit: the password is empty\n")
        self.expect(2, "key", "new", "p256", "--password-file", "missing", "-o", "none.key")
        self.assertIn("too long", self.expect(2, "key", "new", "p256", "--password-file", "/dev/zero", "-o", "none.key").err)
        self.assertFalse((self.dir / "none.key").exists())

    def test_passwords_that_other_programs_cut_are_refused(self):
        self.write("binary", b"a\0b\n")
        for arguments in (["new", "p256"], ["encrypt", "ec.key"]):
            result = self.expect(2, "key", *arguments, "--password-file", "binary", "-o", "none.key")
            self.assertIn("zero byte", result.err)
            self.assertFalse((self.dir / "none.key").exists())
        # Where a key has one already it is a password like others.
        self.expect(1, "key", "public", "encrypted.key", "--password-file", "binary")

    def test_an_interrupted_one_leaves_nothing(self):
        folder = self.dir / "interrupted"
        folder.mkdir()
        with TerminalSession(self, ["key", "new", "rsa-8192", "-o", folder / "big.key"]) as session:
            session.wait_for(b"making an RSA key of 8192 bits: ")
            self.assertTrue(list(folder.iterdir()))
            session.type(b"\x03")
            self.assertNotEqual(session.end()[0], 0)
        self.assertEqual(list(folder.iterdir()), [])

    def test_no_progress_without_a_terminal(self):
        self.assertEqual(self.expect(0, "key", "new", "rsa-2048", "-o", "quiet.key").err, "")


class PublicTest(KeyTest):
    def test_of_everything_that_has_one(self):
        self.issue("certificate", extensions="basicConstraints=CA:FALSE\n", key=self.dir / "rsa.key")
        public = self.public_of("rsa.key")
        self.write("rsa.pub", public)
        for name in ("rsa.key", "rsa.pub", "certificate.pem", "certificate.csr"):
            self.assertEqual(self.expect(0, "key", "public", name).out, public, name)
            self.assertEqual(self.expect(0, "key", "public", stdin=(self.dir / name).read_bytes()).out, public, name)
            body = "".join(line for line in (self.dir / name).read_text().splitlines() if not line.startswith("-----"))
            self.assertEqual(self.expect(0, "key", "public", "-", stdin=base64.b64decode(body)).out, public, name)
        pkcs1 = openssl("rsa", "-in", self.dir / "rsa.key", "-RSAPublicKey_out")
        self.assertEqual(self.expect(0, "key", "public", stdin=pkcs1).out, public)
        pkcs1 = openssl("rsa", "-in", self.dir / "rsa.key", "-RSAPublicKey_out", "-outform", "DER")
        self.assertEqual(self.expect(0, "key", "public", stdin=pkcs1).out, public)
        # The first one counts.
        both = (self.dir / "certificate.pem").read_bytes() + (self.dir / "ec.key").read_bytes()
        self.assertEqual(self.expect(0, "key", "public", stdin=both).out, public)

    def test_file_for_everyone(self):
        mask = os.umask(0o022)
        self.addCleanup(os.umask, mask)
        self.expect(0, "key", "public", "ec.key", "-o", "ec.pub")
        self.assertEqual(((self.dir / "ec.pub").read_text(), self.mode("ec.pub")), (self.public_of("ec.key"), 0o644))

    def test_a_malformed_one(self):
        der = openssl("pkey", "-in", self.dir / "ed.key", "-outform", "DER")
        short = der[:1] + bytes([der[1] - 1]) + der[2:12] + b"\x04\x21\x04\x1f" + der[16:-1]  # A seed of 31 bytes.
        self.assertIn("The key has the wrong number of bytes. (expected: 32 bytes; found: 31 bytes)", self.expect(2, "key", "public", stdin=short).err)

    def test_what_has_none(self):
        for content, complaint in ((b"", "The input is empty."), (b"hello\n", "found: text without PEM"),
                                   (b"\x30\x80", "An element is longer than the bytes that are left for it."),
                                   (b"-----BEGIN X509 CRL-----\nAAAA\n-----END X509 CRL-----\n", 'only X509 CRL'),
                                   (b"-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", "found: unknown bytes"),
                                   (b"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", "found: unknown bytes"),
                                   (b"-----BEGIN PRIVATE KEY-----\n!!!!\n-----END PRIVATE KEY-----\n", "is not base64"),
                                   (b"-----BEGIN \x1b[31m-----\nAAAA\n-----END X-----\n", "\\x1b[31m")):
            result = self.expect(2, "key", "public", stdin=content)
            self.assertIn(complaint, result.err)
            self.assertEqual(result.out, "")
            self.assertNoControls(result.err)
        self.assertIn("No such file", self.expect(2, "key", "public", "missing").err)


class EncryptionTest(KeyTest):
    def test_there_and_back(self):
        for name in ("rsa", "ec", "ed"):
            self.expect(0, "key", "encrypt", f"{name}.key", "--password-file", "password", "-o", f"{name}.enc", *FAST)
            self.assertKey(f"{name}.enc", f"{name}.key", "-passin", "pass:correct horse")
            self.expect(0, "key", "decrypt", f"{name}.enc", "--password-file", "password", "-o", f"{name}.dec")
            self.assertKey(f"{name}.dec", f"{name}.key")
            shown = [openssl("pkey", "-in", self.dir / f"{name}.{end}", "-noout", "-text") for end in ("dec", "key")]
            self.assertEqual(*shown)

    def test_a_password_is_the_first_line(self):
        for content in (b"correct horse", b"correct horse\n", b"correct horse\r\n", b"\xef\xbb\xbfcorrect horse\r\n", b"correct horse\nmore\n"):
            self.write("line", content)
            self.assertEqual(self.expect(0, "key", "public", "encrypted.key", "--password-file", "line").out, self.public_of("ec.key"))
            self.expect(0, "key", "public", "encrypted.key", "--password-file", "-", stdin=content)
        for content in (b"correct horse ", b" correct horse", b"correct horse\r\r\n", b"", b"\ncorrect horse\n"):
            self.write("line", content)
            self.expect(1, "key", "public", "encrypted.key", "--password-file", "line")
        odd = "größe \t\"'\\".encode()
        self.write("line", odd)
        self.expect(0, "key", "encrypt", "ec.key", "--password-file", "line", "-o", "odd.key", *FAST)
        self.assertKey("odd.key", "ec.key", "-passin", f"file:{self.dir / 'line'}")

    def test_wrong_and_missing_passwords(self):
        traditional = openssl("ec", "-in", self.dir / "ec.key", "-aes128", "-passout", "pass:correct horse")
        self.write("traditional.key", traditional)
        for name in ("encrypted.key", "traditional.key"):
            for verb in (["key", "public"], ["key", "decrypt"], ["key", "encrypt", "--password", "new"]):
                options = ["--old-password-file" if "encrypt" in verb else "--password-file"]
                result = self.expect(1, *verb, *options, "wrong", name)
                self.assertEqual((result.out, result.err), ("", f"sealkit: {name}: the password is wrong\n"))
                result = self.expect(3, *verb, name)
                self.assertEqual((result.out, result.err), ("", f"sealkit: {name} needs a password: give {options[0]} FILE\n"))
        self.assertIn("the key on standard input needs a password",
                      self.expect(3, "key", "public", stdin=(self.dir / "encrypted.key").read_bytes()).err)

    def test_a_new_password_instead_of_the_old(self):
        self.write("again.key", (self.dir / "encrypted.key").read_bytes())
        self.expect(0, "key", "encrypt", "again.key", "--old-password-file", "password", "--password-file", "wrong", "-o", "again.key", "--force", *FAST)
        self.assertKey("again.key", "ec.key", "-passin", "pass:battery staple")

    def test_encryption_that_is_not_supported(self):
        for options, reason in ((["-v2", "aria-128-cbc"], r"block 1, byte \d+: The cipher is not supported\. \(cipher: ARIA-128-CBC\)"),
                                (["-v2", "camellia-256-cbc"], "block 1, ")):
            key = openssl("pkcs8", "-topk8", "-in", self.dir / "ec.key", *options, "-passout", "pass:correct horse")
            # A password is of no use, so that nobody is asked for it.
            for given in (["--password-file", "password"], ["--password-file", "wrong"], []):
                result = self.expect(2, "key", "public", "-", *given, stdin=key)
                self.assertRegex(result.err, f"sealkit: -: {reason}")
                self.assertEqual(result.out, "")
        for options, name in ((["-v2", "camellia-256-cbc"], "(cipher: Camellia-256-CBC)"),
                              # Its parameters are not an IV alone.
                              (["-v2", "cast5-cbc", "-provider", "legacy", "-provider", "default"], "The cipher is not supported. (cipher: CAST5-CBC)")):
            key = openssl("pkcs8", "-topk8", "-in", self.dir / "ec.key", *options, "-passout", "pass:x")
            self.assertIn(name, self.expect(2, "key", "public", "-", "--password", "x", stdin=key).err)
        key = openssl("ec", "-in", self.dir / "ec.key", "-camellia128", "-passout", "pass:correct horse")
        result = self.expect(2, "key", "public", "-", "--password-file", "password", stdin=key)
        self.assertIn("sealkit: -: block 1: The cipher is not supported. (cipher: CAMELLIA-128-CBC)", result.err)

    def test_keys_that_are_not_supported(self):
        openssl("genpkey", "-algorithm", "ED448", "-out", self.dir / "ed448.key")
        self.assertIn("The algorithm of the key is not supported. (algorithm: ED448)", self.expect(2, "key", "public", "ed448.key").err)
        openssl("pkcs8", "-topk8", "-in", self.dir / "ed448.key", "-passout", "pass:correct horse", "-out", self.dir / "ed448.enc")
        self.assertIn("sealkit: ed448.enc: the password is right, but: block 1, byte 9 of the decrypted key, ",
                      self.expect(2, "key", "public", "ed448.enc", "--password-file", "password").err)
        self.assertIn("the password is wrong", self.expect(1, "key", "public", "ed448.enc", "--password-file", "wrong").err)
        openssl("ecparam", "-name", "secp256k1", "-genkey", "-noout", "-out", self.dir / "k1.key")
        self.assertIn("The curve of the key is not supported. (curve: secp256k1)", self.expect(2, "key", "public", "k1.key").err)

    def test_no_refusal_hides_what_is_not_supported(self):
        openssl("genpkey", "-algorithm", "ED448", "-out", self.dir / "goldilocks.key")
        openssl("ecparam", "-name", "brainpoolP256r1", "-genkey", "-noout", "-out", self.dir / "brainpool.key")
        for name, reason in (("goldilocks", "(algorithm: ED448)"), ("brainpool", "(curve: brainpoolP256r1)")):
            path = self.dir / f"{name}.key"
            files = [openssl("pkey", "-in", path, *form, "-outform", encoding) for form in ([], ["-pubout"]) for encoding in ("PEM", "DER")]
            files.append(openssl("req", "-x509", "-key", path, "-subj", "/CN=x"))
            if name == "brainpool":
                files += [openssl("ec", "-in", path, "-outform", encoding) for encoding in ("PEM", "DER")]
            for file in files:
                self.assertIn(reason, self.expect(2, "key", "public", stdin=file).err)
                if b"CERTIFICATE" not in file:
                    self.assertIn(reason, self.expect(2, "show", "-", stdin=file).err)

    def test_files_without_a_key_say_what_they_are(self):
        key = (self.dir / "ec.key").read_bytes()
        for content, public, shown in ((b"", "The input is empty.", "the file is empty"),
                                       (key[:-30], "line 1: A PEM block has no END line.", "line 1: A PEM block has no END line."),
                                       (b"hello\n", "found: text without PEM", "text without a PEM block"),
                                       (b"-----BEGIN PRIVATE KEY\nAAAA\n", "line 1: The BEGIN line of a PEM block is malformed.",
                                        "line 1: The BEGIN line of a PEM block is malformed.")):
            with self.subTest(content=content[:20]):
                self.assertIn(public, self.expect(2, "key", "public", stdin=content).err)
                self.assertIn(shown, self.expect(2, "show", "-", stdin=content).err)
        damaged = key.replace(b"\n", b"\n\n", 1).replace(key.splitlines()[1], b"!" + key.splitlines()[1])
        self.assertIn("block 1, line 3: The body of a PEM block is not base64.", self.expect(2, "key", "decrypt", stdin=damaged).err)
        self.assertIn("No such file", self.expect(2, "key", "decrypt", "missing").err)

    def test_openssh_forms(self):
        for kind in some(("ed25519", "ecdsa", "rsa")):
            peer("ssh-keygen", "-q", "-t", kind, "-N", "", "-C", "Ada", "-f", self.dir / f"{kind}.ssh")
            public = self.expect(0, "key", "public", f"{kind}.ssh").out
            self.assertEqual(self.expect(0, "key", "public", f"{kind}.ssh.pub").out, public)
            plain = self.expect(0, "key", "decrypt", f"{kind}.ssh").out
            self.assertEqual(openssl("pkey", "-pubout", input=plain.encode()).decode(), public)
            self.assertIn("type: ", self.expect(0, "show", f"{kind}.ssh").out)
            self.assertIn("type: ", self.expect(0, "show", f"{kind}.ssh.pub").out)
            # And ours there.
            self.expect(0, "key", "decrypt", "--to", "openssh", "--comment", "Ada", "-o", f"{kind}.ours", "-", stdin=plain.encode())
            line = self.expect(0, "key", "public", "--to", "openssh", "--comment", "Ada", "-", stdin=plain.encode()).out
            self.assertEqual(line, (self.dir / f"{kind}.ssh.pub").read_text())
            self.assertEqual(peer("ssh-keygen", "-y", "-P", "", "-f", self.dir / f"{kind}.ours").decode(), line)

    def test_openssh_forms_that_are_not_read_are_named_with_their_remedy(self):
        peer("ssh-keygen", "-q", "-t", "ecdsa", "-N", "battery staple", "-f", self.dir / "ssh.key")
        for arguments in (["key", "decrypt", "--password-file", "password"], ["show"], ["sign", "message", "--hex", "-k"]):
            self.assertIn("encrypted in OpenSSH's own way, which is not supported. (cipher: aes256-ctr) - \"ssh-keygen -p",
                          self.expect(2, *arguments, "ssh.key").err)
        # Its public half is not encrypted.
        public = self.expect(0, "key", "public", "ssh.key").out
        self.assertEqual(self.expect(0, "key", "public", "ssh.key.pub").out, public)
        self.assertEqual(self.expect(2, "key", "public", "--to", "openssh", stdin=openssl("genpkey", "-algorithm", "X25519")).out, "")

    def test_malformed_traditional_encryption_is_no_wrong_password(self):
        text = openssl("ec", "-in", self.dir / "ec.key", "-aes128", "-passout", "pass:x").decode()
        info = next(line for line in text.splitlines() if line.startswith("DEK-Info: "))
        for other, status in ((info.replace("Info: ", "Info:"), 0), (info.replace(",", ", "), 0), (info + " rest", 0), (info[:-1], 2), (info + "0", 2),
                              (info[:-1] + "g", 2), ("DEK-Info: ", 2), ("DEK-Info: AES-128-CBC", 2), ("Other: header", 2)):
            key = text.replace(info, other).encode()
            self.expect(status, "key", "public", "--password", "x", stdin=key)
            if status == 2:
                # Nobody is asked for a password that would be of no use.
                self.expect(2, "key", "public", stdin=key)
                self.assertNotIn("--password-file", self.expect(0, "show", "-", stdin=key).out)

    def test_malformed_encryption(self):
        der = bytearray(openssl("pkcs8", "-topk8", "-in", self.dir / "ec.key", "-passout", "pass:x", "-iter", "4096", "-outform", "DER"))
        for what, damage in (("iterations of 0", lambda d: d.replace(b"\x02\x02\x10\x00", b"\x02\x02\x00\x00")),
                             ("a short IV", lambda d: d.replace(b"\x04\x10", b"\x04\x0f")),
                             ("a byte less", lambda d: d[:-1]), ("a byte more", lambda d: d + b"\0")):
            damaged = damage(der)
            self.assertNotEqual(damaged, der, what)
            self.expect(2, "key", "public", "-", "--password", "x", stdin=bytes(damaged))
        # Of 15 bytes less one, with the lengths mended, no cipher text is left.
        at = der.rindex(b"\x04\x81")
        cut = der[:at] + b"\x04\x81" + bytes([der[at + 2] - 1]) + der[at + 3:-1]
        cut[2] -= 1
        self.assertIn("not a whole number of cipher blocks", self.expect(2, "key", "public", "-", "--password", "x", stdin=bytes(cut)).err)
        self.expect(2, "key", "public", stdin=b"-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n")

    def test_standard_input_serves_once(self):
        for arguments in (["key", "public", "-", "--password-file", "-"], ["key", "decrypt", "--password-file", "-"],
                          ["key", "encrypt", "ec.key", "--password-file", "-", "--old-password-file", "-"], ["show", "-", "--password-file", "-"],
                          ["sign", "-k", "-", "-"], ["check", "-k", "ec.key", "--signature", "-", "-"]):
            self.assertIn("only one input", self.expect(3, *arguments, stdin=b"").err)

    def test_a_byte_order_mark_is_passed_over(self):
        mark = b"\xef\xbb\xbf"
        for name in ("ec.key", "encrypted.key"):
            content = mark + (self.dir / name).read_bytes().replace(b"\n", b"\r\n")
            self.assertEqual(self.expect(0, "key", "public", "--password-file", "password", stdin=content).out, self.public_of("ec.key"))
        self.issue("marked")
        marked = mark + (self.dir / "marked.pem").read_bytes()
        self.assertEqual(*(re.sub(r"in \d+ days", "", self.expect(0, "show", name, stdin=marked).out) for name in ("-", "marked.pem")))
        self.write("marked-ca.pem", marked)
        self.expect(0, "verify", "--ca", "marked-ca.pem", "-", stdin=marked)


class PromptTest(KeyTest):
    def test_asks_without_echo(self):
        with TerminalSession(self, ["key", "public", "encrypted.key"]) as session:
            session.wait_for(b"Password of encrypted.key: ")
            self.assertFalse(session.echoes())
            session.type(b"correct horse\n")
            self.assertEqual(session.end(), (0, self.public_of("ec.key").encode()))
            self.assertTrue(session.echoes())
            self.assertNotIn(b"horse", session.shown)
        with TerminalSession(self, ["key", "public", "encrypted.key"]) as session:
            session.wait_for(b": ")
            session.type(b"something\n")
            self.assertEqual(session.end(), (1, b""))
            self.assertIn(b"the password is wrong", session.shown)

    def test_asks_twice_for_a_new_one(self):
        with TerminalSession(self, ["key", "new", "p256", "--encrypt", "-o", "asked.key", *FAST]) as session:
            session.wait_for(b"New password for asked.key: ")
            session.type(b"open sesame\n")
            session.wait_for(b"Repeat the password: ")
            self.assertFalse(session.echoes())
            session.type(b"open sesame\n")
            self.assertEqual(session.end(), (0, b""))
        self.assertKey("asked.key", "asked.key", "-passin", "pass:open sesame")
        for answers, complaint in (((b"one\n", b"two\n"), b"the two passwords differ"), ((b"\n",), b"the password is empty"),
                                   ((b"\x04",), b"the password is empty")):
            with TerminalSession(self, ["key", "encrypt", "ec.key", "-o", "unasked.key"]) as session:
                for answer in answers:
                    session.wait_for(b": ")
                    session.type(answer)
                self.assertEqual(session.end(), (2, b""))
                self.assertIn(complaint, session.shown)
        self.assertFalse((self.dir / "unasked.key").exists())

    def test_an_interruption_gives_the_echo_back(self):
        before = sorted(self.dir.iterdir())
        for character, signal in ((b"\x03", 2), (b"\x1c", 3)):
            with TerminalSession(self, ["key", "encrypt", "ec.key", "-o", "unasked.key"]) as session:
                session.wait_for(b": ")
                self.assertFalse(session.echoes())
                session.type(b"half a pass" + character)
                status, out = session.end()
                self.assertIn((status, out), ((-signal, b""), (128 + signal, b"")))
                self.assertTrue(session.echoes())
        self.assertEqual([path for path in sorted(self.dir.iterdir()) if path not in before and "core" not in path.name], [])

    def test_does_not_ask_in_vain(self):
        aria = self.write("aria.key", openssl("pkcs8", "-topk8", "-in", self.dir / "ec.key", "-v2", "aria-128-cbc", "-passout", "pass:x"))
        for arguments in (["key", "public", aria], ["key", "new", "p256", "--encrypt", "-o", "ec.key"], ["show", "encrypted.key"]):
            with TerminalSession(self, arguments) as session:
                session.end()
                self.assertNotIn(b"assword ", session.shown.replace(b"--password-file", b""))


class ShowKeyTest(KeyTest):
    SECRETS = {"rsa": ("privateExponent", "prime1", "prime2", "exponent1", "exponent2", "coefficient"), "ec": ("scalar",), "ed": ("secret",)}

    def secrets_of(self, name):
        """The secret numbers that OpenSSL shows."""
        text = openssl("pkey", "-in", self.dir / f"{name}.key", "-noout", "-text").decode()
        numbers, collecting = [], None
        for line in text.splitlines():
            if line.startswith(" ") and collecting is not None:
                collecting.append(line.strip().rstrip(":"))
            else:
                collecting = [] if line.rstrip(":") in ("priv", "privateExponent", "prime1", "prime2", "exponent1", "exponent2", "coefficient") else None
                if collecting is not None:
                    numbers.append(collecting)
        return [int("".join(number).replace(":", ""), 16) for number in numbers]

    def test_secrets_only_when_asked(self):
        for name, fields in self.SECRETS.items():
            secrets = self.secrets_of(name)
            self.assertEqual(len(secrets), len(fields))
            for arguments in ([], ["--json"]):
                result = self.expect(0, "show", *arguments, f"{name}.key")
                self.assertIn("not shown (--secrets shows them)", result.out)
                for secret in secrets:
                    self.assertNotIn(f"{secret:x}", result.out.replace(":", ""))
            (shown,) = self.expect(0, "show", "--secrets", "--json", f"{name}.key").objects
            self.assertEqual(shown["object"], "private key")
            self.assertEqual([int(shown["secrets"][field].replace(":", ""), 16) for field in fields], secrets)
            public = self.expect(0, "show", "--json", "-", stdin=self.public_of(f"{name}.key").encode()).objects[0]
            self.assertEqual({**shown, "object": "public key", "secrets": None}, {**public, "secrets": None})
            text = re.sub(r"\n +", "", self.expect(0, "show", "--secrets", f"{name}.key").out)
            for field in fields:
                self.assertIn(shown["secrets"][field], text)

    def test_der(self):
        for name in ("rsa", "ec", "ed"):
            der = openssl("pkey", "-in", self.dir / f"{name}.key", "-outform", "DER")
            self.assertEqual(self.expect(0, "show", "-", stdin=der).out, self.expect(0, "show", f"{name}.key").out)
        der = openssl("pkcs8", "-topk8", "-in", self.dir / "ec.key", "-passout", "pass:correct horse", "-outform", "DER")
        self.assertTrue(self.expect(0, "show", "-", stdin=der).out.startswith("encrypted private key\n"))
        self.assertIn("curve: p256", self.expect(0, "show", "--password-file", "password", "-", stdin=der).out)

    def test_dump_needs_the_word(self):
        for name, label in (("rsa", "RSA"), ("ec", "EC"), ("ed", "Ed25519")):
            result = self.expect(3, "show", "--dump", f"{name}.key")
            self.assertEqual(result.out, "")
            self.assertIn("give --secrets to allow that", result.err)
            text = self.expect(0, "show", "--dump", "--secrets", f"{name}.key").out
            self.assertTrue(text.startswith(f"[{label}-PRIVATE]\n"), text)
            self.assertIn(f"{self.secrets_of(name)[0]:x}", text)
        self.assertTrue(self.expect(0, "show", "--dump", "-", stdin=self.public_of("ec.key").encode()).out.startswith("[EC-PUBLIC]\n"))

    def test_encrypted_keys(self):
        text = self.expect(0, "show", "encrypted.key").out
        for part in ("encrypted private key\n", "scheme: PBES2\n", "cipher: AES-256-CBC\n", "key derivation: PBKDF2 with HMAC-SHA256\n",
                     "iterations: 2048\n", "key: not decrypted (give --password-file)\n"):
            self.assertIn(part, text)
        self.assertNotIn("curve", text)
        text = self.expect(0, "show", "--password-file", "password", "encrypted.key").out
        for part in ("encrypted private key\n", "curve: p256\n", "secrets: not shown (--secrets shows them)\n", "scheme: PBES2\n"):
            self.assertIn(part, text)
        opened = self.expect(0, "show", "--password-file", "password", "--secrets", "--json", "encrypted.key").objects[0]
        plain = self.expect(0, "show", "--secrets", "--json", "ec.key").objects[0]
        self.assertEqual(opened["secrets"], plain["secrets"])
        result = self.expect(1, "show", "--password-file", "wrong", "encrypted.key")
        self.assertIn("the password is wrong", result.err)
        self.assertEqual(result.out, "")
        self.assertIn("give --password-file", self.expect(3, "show", "--dump", "--secrets", "encrypted.key").err)
        self.assertTrue(self.expect(0, "show", "--dump", "--secrets", "--password-file", "password", "encrypted.key").out.startswith("[EC-PRIVATE]\n"))
        traditional = openssl("rsa", "-in", self.dir / "rsa.key", "-traditional", "-des3", "-passout", "pass:correct horse")
        text = self.expect(0, "show", "-", stdin=traditional).out
        self.assertIn("scheme: traditional PEM\n", text)
        self.assertIn("cipher: DES-EDE3-CBC\n", text)

    def test_the_curve_before_a_key(self):
        for curve, name in (("secp384r1", "p384"), ("secp256k1", "secp256k1")):
            file = openssl("ecparam", "-name", curve, "-genkey")
            result = self.run_program("show", "-", stdin=file)
            self.assertTrue(result.out.startswith(f"EC parameters\n  curve: {name}\n"), result)
            self.assertEqual((result.status, "private key\n" in result.out), (0, True) if name == "p384" else (2, False))
            if name == "secp256k1":
                self.assertEqual(result.err, 'sealkit: -: block 2, "EC PRIVATE KEY", is a key that cannot be shown: parameters, byte 43: '
                                             "The curve of the key is not supported. (curve: secp256k1) - "
                                             "the named curves P-192, P-224, P-256, P-384 and P-521 can be used\n")
        self.assertTrue(self.expect(0, "show", "--dump", "--secrets", "-", stdin=openssl("ecparam", "-name", "secp384r1", "-genkey"))
                        .out.startswith("[EC-PRIVATE]\n"))
        self.expect(2, "show", "-", stdin=b"-----BEGIN EC PARAMETERS-----\nAAAA\n-----END EC PARAMETERS-----\n")

    def test_a_key_beside_its_certificate(self):
        self.issue("beside", key=self.dir / "ec.key")
        both = (self.dir / "beside.pem").read_bytes() + (self.dir / "ec.key").read_bytes()
        text = self.expect(0, "show", "-", stdin=both).out
        self.assertTrue(text.startswith("certificate\n"))
        self.assertIn("\nprivate key\n", text)

    def test_a_hostile_cipher_name(self):
        body = "Proc-Type: 4,ENCRYPTED\nDEK-Info: \x1b[31mX,00\n\nAAAA\n"
        result = self.expect(0, "show", "-", stdin=f"-----BEGIN RSA PRIVATE KEY-----\n{body}-----END RSA PRIVATE KEY-----\n".encode())
        self.assertNoControls(result.out)


class HelpTest(KeyTest):
    def test_examples_of_the_help_work(self):
        for verb in ("new", "public", "encrypt", "decrypt"):
            self.run_examples("key", verb)
        for path in self.dir.glob("examples-key-*/*.key"):
            self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o600)
        self.assertIn("BEGIN ENCRYPTED", (self.dir / "examples-key-encrypt/my.key").read_text())
        self.assertIn("BEGIN PRIVATE", (self.dir / "examples-key-decrypt/plain.key").read_text())
        self.run_examples("show")

    def test_help_puts_the_file_before_the_password(self):
        for verb in (["key", "new"], ["key", "public"], ["key", "encrypt"], ["key", "decrypt"], ["sign"], ["check"], ["show"]):
            text = self.expect(0, *verb, "--help").out
            self.assertLess(text.index("--password-file FILE"), text.index("--password PASSWORD"))
            self.assertNotIn("--password ", text.partition("Examples:")[2])


if __name__ == "__main__":
    unittest.main()

// The one reader of secret files and CA certificates: what it takes, what it refuses with one
// reason, that nothing under the name can make it wait, and systemd's credentials.
#include "host/watch/secret_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/pty_pair.h"

namespace r47::host {
namespace {

namespace fs = std::filesystem;

TEST(SecretFile, OneRuleForSecretsAndALooserOneForCertificates) {
    test::TempDir dir;
    enum class Plant { file, fifo, link, folder, big, theirs };
    struct Case {
        const char* name;
        Plant plant;
        mode_t mode;
        SecretKind kind;
        const char* refused;  // null: read
    };
    const Case cases[] = {
        {"a private secret", Plant::file, 0600, SecretKind::secret, nullptr},
        {"a secret only its owner may read", Plant::file, 0400, SecretKind::secret, nullptr},
        {"a secret the group may read", Plant::file, 0640, SecretKind::secret,
         "group or others may read or write it (mode 0640); chmod 600 it"},
        {"a secret others may write", Plant::file, 0602, SecretKind::secret, "(mode 0602)"},
        {"a secret behind a link", Plant::link, 0600, SecretKind::secret,
         "a symbolic link; name the file itself"},
        {"a FIFO", Plant::fifo, 0600, SecretKind::secret, "not a regular file"},
        {"a FIFO as the certificate", Plant::fifo, 0644, SecretKind::certificate,
         "not a regular file"},
        {"a folder", Plant::folder, 0700, SecretKind::secret, "not a regular file"},
        {"a secret too large", Plant::big, 0600, SecretKind::secret, "larger than 64 KB"},
        {"another user's secret", Plant::theirs, 0600, SecretKind::secret,
         "it belongs to another user (uid 65534)"},
        {"a certificate anyone may read", Plant::file, 0644, SecretKind::certificate, nullptr},
        {"a certificate behind a link", Plant::link, 0644, SecretKind::certificate, nullptr},
        {"a certificate others may write", Plant::file, 0666, SecretKind::certificate,
         "group or others may write it (mode 0666); chmod 644 it"},
        {"another user's certificate", Plant::theirs, 0644, SecretKind::certificate,
         "it belongs to another user"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plant == Plant::theirs && geteuid() != 0) continue;
        std::string path = dir.file("secret-" + std::to_string(i++));
        std::string real = path + ".real";
        switch (c.plant) {
            case Plant::file:
            case Plant::theirs:
                std::ofstream(path) << "s3cret\n";
                break;
            case Plant::big:
                std::ofstream(path) << std::string(70 << 10, 'x');
                break;
            case Plant::fifo:
                ASSERT_EQ(mkfifo(path.c_str(), c.mode), 0);
                break;
            case Plant::link:
                std::ofstream(real) << "s3cret\n";
                chmod(real.c_str(), c.mode);
                fs::create_symlink(real, path);
                break;
            case Plant::folder:
                fs::create_directory(path);
                break;
        }
        if (c.plant != Plant::link) chmod(path.c_str(), c.mode);
        if (c.plant == Plant::theirs) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        std::string text, error;
        bool ok = read_secret_file(path, c.kind, text, error);
        EXPECT_EQ(ok, c.refused == nullptr) << error;
        if (ok) {
            EXPECT_EQ(text, "s3cret\n");
        } else {
            EXPECT_NE(error.find(c.refused), std::string::npos) << error;
            EXPECT_EQ(error.find("s3cret"), std::string::npos) << "the secret was shown";
        }
    }
}

// Under systemd the setting may stay unset: the credential of that name is taken, and a setting
// that is given always wins.
TEST(SecretFile, TheSettingOrElseTheServiceCredential) {
    test::TempDir dir;
    std::ofstream(dir.file("view-password")) << "x\n";
    const char* before = std::getenv("CREDENTIALS_DIRECTORY");
    std::string saved = before != nullptr ? before : "";
    unsetenv("CREDENTIALS_DIRECTORY");
    EXPECT_EQ(secret_file_path(nullptr, "view-password"), "");
    EXPECT_EQ(secret_file_path("/some/file", "view-password"), "/some/file");
    setenv("CREDENTIALS_DIRECTORY", dir.path().c_str(), 1);
    EXPECT_EQ(secret_file_path(nullptr, "view-password"), dir.file("view-password"));
    EXPECT_EQ(secret_file_path("", "view-password"), dir.file("view-password"));
    EXPECT_EQ(secret_file_path("/some/file", "view-password"), "/some/file");
    EXPECT_EQ(secret_file_path(nullptr, "mqtt-password"), "");
    if (before != nullptr)
        setenv("CREDENTIALS_DIRECTORY", saved.c_str(), 1);
    else
        unsetenv("CREDENTIALS_DIRECTORY");
}

}  // namespace
}  // namespace r47::host

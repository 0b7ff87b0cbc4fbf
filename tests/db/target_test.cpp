// Which targets name a server, and what of them may be shown.
#include "runtime/db/target.h"

#include <gtest/gtest.h>

namespace {

TEST(Target, ServerOrFile) {
    struct Case {
        const char* target;
        bool server;
    };
    const Case cases[] = {
        {"vorel.db", false},
        {"/var/lib/vorel/vorel.db", false},
        {":memory:", false},
        {"./a=b.db", false},
        {"data/host=x.db", false},
        {"a b=c", false},
        {"HOST=x", false},  // libpq's keywords are lower case
        {"hostx=1", false},
        {"=x", false},
        {"", false},
        {"postgres:/x", false},
        {"postgresql://", true},
        {"postgresql://clerk@db.local/vorel", true},
        {"postgres://db.local:5432/vorel?sslmode=require", true},
        {"host=/tmp/pg dbname=vorel", true},
        {"  dbname = vorel", true},
        {"service=vorel", true},
        {"host=x password='unterminated", true},  // refused by connect(), not made a file
    };
    for (const Case& c : cases) EXPECT_EQ(rt::is_server_target(c.target), c.server) << c.target;
}

TEST(Target, LibpqParsesWhatIsAServer) {
    std::string error;
    EXPECT_TRUE(rt::parse_server_target("host=/tmp/pg dbname='my db' user=clerk", &error)) << error;
    EXPECT_TRUE(rt::parse_server_target("postgresql://clerk@db.local/vorel", &error)) << error;
    // libpq's reasons would quote what it stumbled on; only an unknown keyword is named.
    for (const char* bad : {"host=x password='s3cret", "host=x s3cret", "postgresql://u:s3cret@h/db?%zz=1"}) {
        EXPECT_FALSE(rt::parse_server_target(bad, &error)) << bad;
        EXPECT_TRUE(error.find("cannot be read") != std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    }
    EXPECT_FALSE(rt::parse_server_target("host=x nosuchkey=1", &error));
    EXPECT_NE(error.find("nosuchkey"), std::string::npos) << error;
}

TEST(Target, PasswordNeverShown) {
    struct Case {
        const char* target;
        const char* shown;
    };
    const Case cases[] = {
        {"vorel.db", "vorel.db"},
        {"./password=x.db", "./password=x.db"},
        {"postgresql://clerk:s3cret@db.local:5432/vorel", "postgresql://clerk@db.local:5432/vorel"},
        {"postgres://:s3cret@db.local/vorel", "postgres://@db.local/vorel"},
        {"postgresql://clerk@db.local/vorel", "postgresql://clerk@db.local/vorel"},
        {"postgresql://db.local/vorel?password=s3cret&sslmode=require",
         "postgresql://db.local/vorel?sslmode=require"},
        {"postgresql://db.local/vorel?sslmode=require&pass%77ord=s3cret",
         "postgresql://db.local/vorel?sslmode=require"},
        {"postgresql://db.local/vorel?password=s3cret", "postgresql://db.local/vorel"},
        {"host=db.local password=s3cret dbname=vorel", "host=db.local dbname=vorel"},
        {"host=db.local password = 's3 cr\\'et' dbname=vorel", "host=db.local dbname=vorel"},
        {"password=s3cret host=db.local", "host=db.local"},
        {"host=db.local dbname='my db'", "host=db.local dbname='my db'"},
        {"host=x password='unterminated s3cret", "host=x"},
        {"host=x password s3cret", "host=x ..."},
    };
    for (const Case& c : cases) {
        const std::string shown = rt::redacted_target(c.target);
        EXPECT_EQ(shown, c.shown) << c.target;
        EXPECT_EQ(shown.find("s3"), std::string::npos) << shown;
    }
}

}  // namespace

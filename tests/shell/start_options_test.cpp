/*
 * Checks how an argument list becomes start options. Each case passes a literal list to
 * parse_start_options and looks at two parts of what comes back: the options and a list of errors.
 * Bad input shows up as one error in that list and not as an exception, so a case can test both
 * parts after one call.
 */
#include <gtest/gtest.h>

#include "shell/start_options.h"

using shell::parse_start_options;

TEST(StartOptions, DefaultsAreThoseOfANormalStart) {
  auto r = parse_start_options({});
  EXPECT_TRUE(r.errors.empty());
  // An empty optional means the command line said nothing about the network, which differs from an
  // explicit false.
  EXPECT_FALSE(r.options.use_network_p.has_value());
  EXPECT_FALSE(r.options.development_patches_p);
  EXPECT_FALSE(r.options.development_libraries_p);
  EXPECT_FALSE(r.options.debug_root_p);
  EXPECT_TRUE(r.options.load_shortcuts_p);
  EXPECT_TRUE(r.options.set_debugger_hook_p);
}

TEST(StartOptions, FlagsAndServerAddress) {
  auto r = parse_start_options({"--no-network", "--development-patches", "--development-libraries",
                                "--debug-root", "--no-load-shortcuts", "--no-debugger-hook", "--server",
                                "127.0.0.1:8123"});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.options.use_network_p, false);
  EXPECT_TRUE(r.options.development_patches_p && r.options.development_libraries_p && r.options.debug_root_p);
  EXPECT_FALSE(r.options.load_shortcuts_p);
  EXPECT_FALSE(r.options.set_debugger_hook_p);
  EXPECT_EQ(r.options.server_host, "127.0.0.1");
  EXPECT_EQ(r.options.server_port, 8123);
}

TEST(StartOptions, TrustedLibraryKeysAreCollectedInOrder) {
  // The flag between the two keys shows that repeated options add up even when they are not
  // adjacent.
  auto r = parse_start_options({"--trust-library-key", "aa", "--no-network", "--trust-library-key", "bb"});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.options.trusted_library_keys, (std::vector<std::string>{"aa", "bb"}));
  EXPECT_EQ(parse_start_options({"--trust-library-key"}).errors.size(), 1u);
}

TEST(StartOptions, BadServerAddressesAreRefused) {
  // The ports fail as zero, as more than 65535 and as digits followed by a letter; the other
  // entries break the host part.
  for (const char* bad : {"host:0", "host:99999", "host:12x", ":80", "ho st", "a/b:80"}) {
    auto r = parse_start_options({"--server", bad});
    EXPECT_EQ(r.errors.size(), 1u) << bad;
    EXPECT_FALSE(r.options.server_host.has_value() && r.options.server_port.has_value()) << bad;
  }
  EXPECT_EQ(parse_start_options({"--server"}).errors.size(), 1u);
  EXPECT_EQ(parse_start_options({"--bogus"}).errors.size(), 1u);
}

TEST(StartOptions, AScriptedSessionKeepsItsInputsInOrderEvenWhenTheyLookLikeOptions) {
  // The word after --listener-input is taken as its value unread, so the second --no-network ends
  // up as input text and the network option stays unset.
  auto r = parse_start_options({"--listener-input", "(+ 1", "--listener-input", "--no-network", "--quit-after-input",
                                "--print-listener"});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.options.listener_inputs, (std::vector<std::string>{"(+ 1", "--no-network"}));
  EXPECT_FALSE(r.options.use_network_p.has_value());
  EXPECT_TRUE(r.options.quit_after_input && r.options.print_listener && r.options.scripted_p());
  EXPECT_FALSE(parse_start_options({"--print-listener"}).options.scripted_p());
  EXPECT_EQ(parse_start_options({"--listener-input"}).errors.size(), 1u);
  EXPECT_NE(shell::start_options_usage().find("--listener-input TEXT"), std::string::npos);
}

#pragma once
// Host names of the maker's web service. They are settings of the build: every host below the
// production host is one of its subdomains. The defaults use *.localhost names, which resolve to
// the loopback interface, so a development build never reaches another machine.

#ifndef TOVRA_PRODUCTION_HOST
#define TOVRA_PRODUCTION_HOST "corvane.localhost"
#endif
#ifndef TOVRA_STAGING_HOST
#define TOVRA_STAGING_HOST "uat.corvane.localhost"
#endif
#ifndef TOVRA_TEST_HOST
#define TOVRA_TEST_HOST "test.corvane.localhost"
#endif
#ifndef TOVRA_DOCS_HOST
#define TOVRA_DOCS_HOST "docs.corvane.localhost"
#endif
#ifndef TOVRA_ACTIVITY_HOST
#define TOVRA_ACTIVITY_HOST "activity.corvane.localhost"
#endif
#ifndef TOVRA_ACTIVITY_TEST_HOST
#define TOVRA_ACTIVITY_TEST_HOST "activity-test.corvane.localhost"
#endif
// The program's own web host; the shipped build uses the production host.
#ifndef TOVRA_WEB_HOST
#define TOVRA_WEB_HOST TOVRA_PRODUCTION_HOST
#endif

namespace tovra::hosts {
inline constexpr const char* kProduction = TOVRA_PRODUCTION_HOST;
inline constexpr const char* kStaging = TOVRA_STAGING_HOST;
inline constexpr const char* kTest = TOVRA_TEST_HOST;
inline constexpr const char* kDocs = TOVRA_DOCS_HOST;
inline constexpr const char* kActivity = TOVRA_ACTIVITY_HOST;
inline constexpr const char* kActivityTest = TOVRA_ACTIVITY_TEST_HOST;
inline constexpr const char* kWeb = TOVRA_WEB_HOST;
}  // namespace tovra::hosts

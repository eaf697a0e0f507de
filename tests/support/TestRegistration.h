#pragma once
// Components that only the tests use; a test folder whose binary has some defines this,
// the others get the empty one in tests/support/NoTestTypes.cpp.
void registerTestOnlyTypes();

// Prints the owner of a named mutex as GetSecurityInfo gives it, for the
// record that the host's mutexes are held to: mutex_owner.exe NAME prints
// "owner none" (Wine gives a mutex made without a security descriptor no
// owner), "owner S-1-..." or "cannot open N".

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, argv[1]);
  if (mutex == nullptr) {
    std::printf("cannot open %lu\n", ::GetLastError());
    return 1;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  wchar_t* text = nullptr;
  if (::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                        &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return 3;
  }
  if (owner != nullptr) ::ConvertSidToStringSidW(owner, &text);
  std::printf("owner %ls\n", text != nullptr ? text : L"none");
  return 0;
}

// Stands in for the outside ME update utility. It notes its arguments in me-ran.txt, and when the last
// one is -fail it leaves an error log.
#include "platform/text.h"
#include "sim/smm/own_volume.h"
#include "tests/qemu/shell.h"

extern "C" EFI_STATUS EfiMain(EFI_HANDLE image, EFI_SYSTEM_TABLE* system) {
  SaveServices(image, system);
  EFI_SHELL_PARAMETERS_PROTOCOL* parameters = nullptr;
  if (IsError(HandleProtocol(image, parameters))) return EFI_UNSUPPORTED;
  Text8<256> arguments{};
  for (const CHAR16* argument : std::span(parameters->Argv, parameters->Argc).subspan(1)) arguments.Append(u" %s", argument);
  sim::WriteOwnFile(u"me-ran.txt", ViewOf(arguments.View()));
  if (arguments.View().ends_with("-fail")) sim::WriteOwnFile(u"error.log", ViewOf("The ME is busy\n"));
  return EFI_SUCCESS;
}

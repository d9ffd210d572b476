// The formset walk of the IFR parser: the class check, the formset's
// "Setup" variable and root-page link, varstores, the form-level
// condition, class and subclass, the pages of its forms, and the
// form-reference table that gives forms their page ids and parents.
#include "engine/forms/ifr_parser.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/pending_ifr_links.h"
#include "engine/forms/setup_tables.h"
#include "uefi/hii/hii_forms_package.h"

// Parses one formset's opcodes into the setup tables. FormsetParse checks the package, resets
// gIfrParse and runs WalkFormset, which opens the formset, gathers varstores, class, subclass and
// the form-level condition, and hands each form to MakePage. BuildFormRefTable assigns page ids
// before a page exists, so the root link and references between forms can be resolved early; this
// holds only while pages are appended in the order of their forms. Errors come back directly,
// while a refusal is kept in gIfrParse.Status and returned at the end.
IFR_PARSE_STATE gIfrParse;
// Gathers links across formsets, unlike gIfrParse, which is cleared for each one; RootPageFree
// ends it.
ROOT_PAGE_BUFFER gRootPage;
// Formsets listed here keep their forms' own titles and are not treated as added top pages by
// PageHeader.
EFI_GUID* gDatabaseFormsetGuids;
UINTN gDatabaseFormsetGuidCount;
BOOLEAN gSendFormRunning;
const EFI_GUID* gSendFormFormsetGuid;

namespace {

// The opcode header and form id take 4 bytes and one method 18, so 22 is the shortest form map
// with a method.
constexpr UINTN kFormMapMinLength = 22;
// A 2-byte title id followed by a 16-byte GUID.
constexpr UINTN kFormMapMethodSize = 18;

// Page id 0 means no page, so an empty list gives 1; with 5 entries the next id is 5.
UINT16 NextPageId() {
  UINT32 Count = SetupTableListCount(gPageList);
  return static_cast<UINT16>(Count == 0 ? 1 : Count);
}

// Forms are keyed by id, so a repeated form id finds the entry made first.
FORM_REF_ENTRY* FindFormRef(UINT16 FormId) {
  for (UINTN I = 0; I < gIfrParse.FormRefCount; I++) {
    if (gIfrParse.FormRefs[I].FormId == FormId) return &gIfrParse.FormRefs[I];
  }
  return nullptr;
}

// An entry whose form is referenced but not yet met has page id 0, so 0 must not match.
FORM_REF_ENTRY* FindFormRefByPage(UINT16 PageId) {
  for (UINTN I = 0; I < gIfrParse.FormRefCount; I++) {
    if (gIfrParse.FormRefs[I].PageId == PageId && PageId != 0) return &gIfrParse.FormRefs[I];
  }
  return nullptr;
}

// The count goes to 0 along with the table, so later lookups find nothing instead of reading freed
// memory.
VOID FormRefsFree() {
  FreePoolAndClear(&gIfrParse.FormRefs);
  gIfrParse.FormRefCount = 0;
}

// Gives a form whose parent chain loops without reaching the first form's
// page the first form's page as its parent.
VOID CutParentCycles(UINT16 FirstPage) {
  // Each chain of parents is followed until it ends or reaches the first page. Say the first page
  // is 1 and pages 2 and 3 are each other's parent: from 2 the chain returns to 2, so 2 gets
  // parent 1; from 3 it now runs 2, 1 and is left alone.
  for (UINTN I = 0; I < gIfrParse.FormRefCount; I++) {
    FORM_REF_ENTRY& Start = gIfrParse.FormRefs[I];
    UINT16 Page = Start.ParentPageId;
    for (UINTN Steps = 0; Page != 0 && Page != FirstPage; Steps++) {
      const FORM_REF_ENTRY* Parent = FindFormRefByPage(Page);
      if (Parent == nullptr) break;
      // The step limit catches a chain that runs into a loop its starting form is not part of.
      if (Steps > gIfrParse.FormRefCount || Parent->PageId == Start.PageId) {
        Start.ParentPageId = FirstPage;
        break;
      }
      Page = Parent->ParentPageId;
    }
  }
}

// The first pass only counts, the second fills the table. With first page 5 and forms A, B, C
// where A refers to C, A gets page 5 and parent 0, B page 6 and parent 5, C page 7 and parent 5.
EFI_STATUS BuildFormRefTable(const UINT8* FormSet, const UINT8* End, UINT16 FirstPageId) {
  FormRefsFree();
  UINTN Length = IfrScopeLength(FormSet, End);
  UINTN Named = 0;
  // The loop relies on FormsetParse having validated the stream, since it advances by the opcode
  // lengths alone.
  for (const UINT8* Op = FormSet; Op < FormSet + Length; Op += IfrOpLength(Op)) {
    UINT8 Code = IfrOpCode(Op);
    if (Code == EFI_IFR_FORM_OP || Code == EFI_IFR_FORM_MAP_OP || Code == EFI_IFR_REF_OP) Named++;
  }
  if (Named == 0) return EFI_SUCCESS;
  // Each counted opcode adds at most one entry, so this size is enough however often a form is
  // named.
  gIfrParse.FormRefs = static_cast<FORM_REF_ENTRY*>(PoolAllocZeroed(Named * sizeof(FORM_REF_ENTRY)));
  if (gIfrParse.FormRefs == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT16 Next = FirstPageId;
  UINT16 Current = 0;
  UINT16 FirstPage = 0;
  BOOLEAN HaveFirst = FALSE;
  for (const UINT8* Op = FormSet; Op < FormSet + Length; Op += IfrOpLength(Op)) {
    UINT8 Code = IfrOpCode(Op);
    if (Code == EFI_IFR_FORM_OP || Code == EFI_IFR_FORM_MAP_OP) {
      FORM_REF_ENTRY* Entry = FindFormRef(IfrU16(Op, 2));
      if (Entry == nullptr) {
        Entry = &gIfrParse.FormRefs[gIfrParse.FormRefCount++];
        *Entry = {IfrU16(Op, 2), static_cast<UINT16>(HaveFirst ? FirstPage : 0), 0};
      }
      // An entry made by an earlier reference gets its page id here, when the form itself is met.
      if (Entry->PageId == 0) Entry->PageId = Next++;
      if (!HaveFirst) {
        HaveFirst = TRUE;
        FirstPage = Entry->PageId;
        // The first form is the top of the formset, even if a reference had already given it a
        // parent.
        Entry->ParentPageId = 0;
      }
      Current = Entry->PageId;
    } else if (Code == EFI_IFR_REF_OP && IfrOpLength(Op) >= 15) {
      FORM_REF_ENTRY* Entry = FindFormRef(IfrU16(Op, 13));
      if (Entry == nullptr) {
        // The referring form becomes the parent; the page id stays 0 until the form turns up.
        gIfrParse.FormRefs[gIfrParse.FormRefCount++] = {IfrU16(Op, 13), Current, 0};
      } else if (!(HaveFirst && Entry->PageId == FirstPage) && Entry->PageId != Current) {
        // The last form to refer to another becomes its parent. The first form never gets one this
        // way, and a form's reference to itself changes nothing.
        Entry->ParentPageId = Current;
      }
    }
  }
  CutParentCycles(FirstPage);
  return EFI_SUCCESS;
}

BOOLEAN IsDriverHealth(const EFI_GUID& Guid) { return IfrGuidEqual(Guid, gEfiHiiDriverHealthFormsetGuid); }
BOOLEAN IsUserCredential(const EFI_GUID& Guid) { return IfrGuidEqual(Guid, gEfiHiiUserCredentialFormsetGuid); }

BOOLEAN InDatabase(const EFI_GUID& Guid) {
  for (UINTN I = 0; I < gDatabaseFormsetGuidCount; I++) {
    if (IfrGuidEqual(gDatabaseFormsetGuids[I], Guid)) return TRUE;
  }
  return FALSE;
}

// The title of a FORM_MAP: its standard method's, else its first method's.
UINT16 FormMapTitle(const UINT8* Op, UINT32* Flags) {
  // MakePage has made sure of at least one method. A length of 40 gives (40 - 4) / 18 = 2 methods,
  // at bytes 4 and 22.
  UINTN Methods = (IfrOpLength(Op) - 4) / kFormMapMethodSize;
  for (UINTN I = 0; I < Methods; I++) {
    const UINT8* Method = Op + 4 + I * kFormMapMethodSize;
    EFI_GUID Guid;
    MemCopy(&Guid, Method + 2, sizeof Guid);
    if (IfrGuidEqual(Guid, gEfiHiiStandardFormGuid)) {
      *Flags |= PAGE_FLAG_FORM_MAP;
      // Only the standard method sets the form-map flag, which later makes MakeRecord look for
      // map, read and write opcodes.
      return IfrU16(Op, 4 + I * kFormMapMethodSize);
    }
  }
  return IfrU16(Op, 4);
}

// The page header of the form at Op.
EFI_STATUS PageHeader(const UINT8* Op, PAGE_RECORD* Page) {
  IFR_PARSE_STATE& S = gIfrParse;
  Page->HiiHandle = S.HiiHandle;
  Page->FormId = IfrU16(Op, 2);
  // This must equal the id BuildFormRefTable gave the form, as the parent is looked up by it.
  Page->PageId = NextPageId();
  EFI_STATUS Status = FormsetClassIndex(&S.FormsetGuid, S.Class, S.Subclass, &Page->FormsetClassIndex);
  if (EFI_ERROR(Status)) return Status;
  const FORM_REF_ENTRY* Ref = FindFormRefByPage(Page->PageId);
  Page->ParentPageId = Ref != nullptr ? Ref->ParentPageId : 0;
  Page->TitleStringId = IfrOpCode(Op) == EFI_IFR_FORM_MAP_OP ? FormMapTitle(Op, &Page->Flags) : IfrU16(Op, 4);
  // What follows applies only to a page without a parent in a formset that is not in the database
  // list: it takes the formset's title.
  if (InDatabase(S.FormsetGuid) || Page->ParentPageId != 0) return EFI_SUCCESS;
  Page->TitleStringId = S.FormsetTitle;
  if (!gSendFormRunning) {
    if (IsDriverHealth(S.ClassGuid)) {
      // Kept for the end and not returned here, so the page is still built and FormsetParse then
      // reports the abort.
      S.Status = EFI_ABORTED;
    } else if (!IsUserCredential(S.ClassGuid)) {
      Page->Flags |= PAGE_FLAG_ADDED_TOP;
      Page->ParentPageId = gAddedFormsetParentPage;
    }
  }
  Page->Flags |= PAGE_FLAG_UNLISTED_TOP;
  // The unlisted mark comes off for the formset SendForm named, or, if it named none, for any that
  // is neither driver health nor user credential.
  if (gSendFormRunning && Page->ParentPageId == 0) {
    BOOLEAN Named = gSendFormFormsetGuid != nullptr
                        ? IfrGuidEqual(*gSendFormFormsetGuid, S.FormsetGuid)
                        : !IsDriverHealth(S.ClassGuid) && !IsUserCredential(S.ClassGuid);
    if (Named) Page->Flags &= ~PAGE_FLAG_UNLISTED_TOP;
  }
  return EFI_SUCCESS;
}

// Makes the page of the form at Op; *Consumed is the form's length.
EFI_STATUS MakePage(const UINT8* Op, const UINT8* End, UINTN* Consumed) {
  *Consumed = static_cast<UINTN>(End - Op);
  // A shorter form map has no method, and its title would be read from beyond the opcode.
  if (IfrOpCode(Op) == EFI_IFR_FORM_MAP_OP && IfrOpLength(Op) < kFormMapMinLength) return EFI_INVALID_PARAMETER;
  PAGE_RECORD Header{};
  EFI_STATUS Status = PageHeader(Op, &Header);
  if (EFI_ERROR(Status)) return Status;
  FORM_WALK Walk{};
  Walk.FromFormMap = (Header.Flags & PAGE_FLAG_FORM_MAP) != 0;
  Status = AppendToBuffer(&Walk.Page, &Walk.Allocated, &Walk.Used, &Header, kPageRecordHeaderSize);
  if (EFI_ERROR(Status)) return Status;
  // One buffer serves every record of the form. If the allocation fails Defaults is null, and
  // MakeRecord allocates one per record instead.
  Walk.Defaults = static_cast<QUESTION_DEFAULTS*>(PoolAlloc(sizeof(QUESTION_DEFAULTS)));
  *Consumed = FormParseQuestions(&Walk, Op, static_cast<UINTN>(End - Op), TRUE);
  PoolFree(Walk.Defaults);
  // Taken only now, because the appends during the walk can move the buffer. It points into
  // Walk.Page, so that is freed last.
  const PAGE_RECORD* Page = static_cast<const PAGE_RECORD*>(Walk.Page);
  Status = AppendPageRecord(Page, Walk.Used);
  CheckPageControlLimit(Page->ControlCount);
  PoolFree(Walk.Page);
  return Status;
}

// An existing variable is left untouched, which lets formsets with the same GUID share it.
EFI_STATUS EnsureSetupVariable(const EFI_GUID& Guid) {
  UINTN Index = 0;
  if (FindFormsetSetupVariable(&Guid, &Index)) return EFI_SUCCESS;
  VARIABLE_RECORD Record{};
  Record.VendorGuid = Guid;
  const CHAR16 Name[] = u"Setup";
  // The size includes the terminating zero, which FindFormsetSetupVariable tests for.
  MemCopy(Record.Name, Name, sizeof Name);
  Record.Attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  return AppendVariableRecord(&Record);
}

// FORM_SET: the class check, then the formset's variable, its form table
// and its root link. FALSE when the class is refused.
BOOLEAN OpenFormset(const UINT8* Op, const UINT8* End, EFI_STATUS* Status) {
  IFR_PARSE_STATE& S = gIfrParse;
  S.FormsetOp = Op;
  S.FormsetTitle = IfrU16(Op, 18);
  S.FormsetGuid = IfrGuid(Op, 2);
  EFI_GUID Class = IfrGuid(Op, 23);
  S.ClassGuid = Class;
  // Only platform setup and driver health formsets are parsed. A refused one leaves no variable,
  // form table or root link behind.
  if (!IfrGuidEqual(Class, gEfiHiiPlatformSetupFormsetGuid) && !IsDriverHealth(Class)) {
    *Status = EFI_ABORTED;
    S.FormLevelActive = FALSE;
    S.FormLevelArmed = TRUE;
    return FALSE;
  }
  *Status = EnsureSetupVariable(S.FormsetGuid);
  // The first form's page does not exist yet; this id is where the table starts counting and where
  // the root link leads. No page may be appended between here and that form.
  UINT16 First = NextPageId();
  if (!EFI_ERROR(*Status)) *Status = BuildFormRefTable(Op, End, First);
  if (!EFI_ERROR(*Status)) *Status = RootPageAddLink(S.HiiHandle, First, 0, 0);
  return TRUE;
}

BOOLEAN IsFormLevelCondition(UINT8 Code) {
  return Code == EFI_IFR_SUPPRESS_IF_OP || Code == EFI_IFR_GRAY_OUT_IF_OP || Code == EFI_IFR_DISABLE_IF_OP;
}

EFI_STATUS WalkFormset(const UINT8* Ops, const UINT8* End) {
  IFR_PARSE_STATE& S = gIfrParse;
  UINT8 Scopes[kIfrMaxScopeDepth];
  UINTN Depth = 0;
  const UINT8* Op = Ops;
  while (Op < End) {
    UINT8 Code = IfrOpCode(Op);
    UINTN Step = IfrOpLength(Op);
    EFI_STATUS Status = EFI_SUCCESS;
    if (Code == EFI_IFR_FORM_SET_OP) {
      if (!OpenFormset(Op, End, &Status)) {
        // The refusal goes into the parse state while the walk itself succeeds, so FormsetParse
        // cleans up as usual and then returns the abort.
        S.Status = EFI_ABORTED;
        return EFI_SUCCESS;
      }
    } else if (Code == EFI_IFR_VARSTORE_OP || Code == EFI_IFR_VARSTORE_NAME_VALUE_OP ||
               Code == EFI_IFR_VARSTORE_EFI_OP) {
      Status = VarstoreRegister(Op);
    } else if (IsFormLevelCondition(Code) && S.FormLevelArmed) {
      // Disarming keeps a condition nested in this one from replacing it. Conditions inside a form
      // never get here, because MakePage consumes the whole form.
      S.FormLevelArmed = FALSE;
      S.FormLevelActive = TRUE;
      S.FormLevelCondition = Op;
    } else if (Code == EFI_IFR_GUID_OP && IfrU8(Op, 18) == 3) {
      // Class and subclass feed the page header, so they count only for the forms that follow
      // them.
      S.Class = IfrU16(Op, 19);
    } else if (Code == EFI_IFR_GUID_OP && IfrU8(Op, 18) == 4) {
      S.Subclass = IfrU16(Op, 19);
    } else if (Code == EFI_IFR_FORM_OP || Code == EFI_IFR_FORM_MAP_OP) {
      Status = MakePage(Op, End, &Step);
      if (EFI_ERROR(Status)) return Status;
      Op += Step;
      // The form's own END is already consumed, so its scope must not be pushed.
      continue;
    } else if (Code == EFI_IFR_END_OP) {
      UINT8 Closed = Depth > 0 ? Scopes[--Depth] : 0;
      if (IsFormLevelCondition(Closed)) {
        S.FormLevelActive = FALSE;
        S.FormLevelArmed = TRUE;
      }
      // The form table is needed until the last form has been walked, and no longer.
      if (Closed == EFI_IFR_FORM_SET_OP) FormRefsFree();
    }
    if (EFI_ERROR(Status)) return Status;
    // Pushed after the opcode is handled; its END pops the code again to tell what is closing.
    if (Code != EFI_IFR_END_OP && IfrOpScope(Op) && Depth < kIfrMaxScopeDepth) Scopes[Depth++] = Code;
    Op += Step;
  }
  return EFI_SUCCESS;
}

// The table and binding pointers are zeroed without being freed, so the previous parse must have
// released them, as FormsetParse does after its walk.
VOID ResetParseState(UINT64 HiiHandle, const UINT8* End) {
  MemZero(&gIfrParse, sizeof gIfrParse);
  gIfrParse.HiiHandle = HiiHandle;
  gIfrParse.PackageEnd = End;
  // Left at zero, this would make the walk ignore form-level conditions.
  gIfrParse.FormLevelArmed = TRUE;
  gIfrParse.Status = EFI_SUCCESS;
}

}  // namespace

// Each link is a goto record in the control table plus its offset on the root page. The root page
// itself is created with a zeroed header by the first link.
EFI_STATUS RootPageAddLink(UINT64 HiiHandle, UINT16 Destination, UINT64 Opcode, UINT16 Prompt) {
  ROOT_PAGE_BUFFER& R = gRootPage;
  EFI_STATUS Status = EFI_SUCCESS;
  if (R.Buffer == nullptr) {
    PAGE_RECORD Header{};
    Status = AppendToBuffer(&R.Buffer, &R.Allocated, &R.Used, &Header, kPageRecordHeaderSize);
    if (EFI_ERROR(Status)) return Status;
  }
  UINT32 Zero = 0;
  // One zero word goes before each link's offset, but two before the eighth, so eight links take
  // 17 words.
  UINTN Zeros = R.LinkCount == 7 ? 2 : 1;
  for (UINTN I = 0; I < Zeros && !EFI_ERROR(Status); I++) {
    Status = AppendToBuffer(&R.Buffer, &R.Allocated, &R.Used, &Zero, sizeof Zero);
  }
  if (EFI_ERROR(Status)) return Status;
  CONTROL_RECORD Link{};
  Link.HiiHandle = HiiHandle;
  Link.Type = static_cast<UINT16>(ControlType::Goto);
  Link.DestinationPageId = Destination;
  Link.Flags = CONTROL_FLAG_PARSED;
  Link.Opcode = Opcode;
  Link.PromptStringId = Prompt;
  UINT32 Offset = 0;
  Status = AppendControlRecord(&Link, sizeof Link, &Offset);
  if (!EFI_ERROR(Status)) Status = AppendToBuffer(&R.Buffer, &R.Allocated, &R.Used, &Offset, sizeof Offset);
  // Counted only once both the record and its page entry are stored.
  if (!EFI_ERROR(Status)) R.LinkCount++;
  return Status;
}

// With the buffer cleared, the next link starts a new root page.
VOID RootPageFree() {
  FreePoolAndClear(&gRootPage.Buffer);
  gRootPage.Allocated = gRootPage.Used = gRootPage.LinkCount = 0;
}

// Works only while the form table exists, from the formset's opening to its END. Gives 0 for an
// unknown form and for one that is referenced but not present.
UINT16 FormIdToPage(UINT16 FormId) {
  const FORM_REF_ENTRY* Entry = FindFormRef(FormId);
  return Entry != nullptr ? Entry->PageId : 0;
}

// Index may be null and is written only when a match is found.
BOOLEAN FindFormsetSetupVariable(const EFI_GUID* Guid, UINTN* Index) {
  UINT32 Count = SetupTableListCount(gVariableList);
  for (UINT32 I = 0; I < Count; I++) {
    UINT32 Offset;
    // The list holds its count in the first 4 bytes and then 4-byte offsets into the block, so
    // entry 2 lies at byte 12.
    MemCopy(&Offset, gVariableList.Base + 4 + 4 * I, sizeof Offset);
    // The offset is compared first so that the unsigned subtraction cannot wrap: with 100 bytes
    // used, an offset of 120 is skipped before 100 - 120 is formed.
    if (Offset > gVariableBlock.Used || gVariableBlock.Used - Offset < sizeof(VARIABLE_RECORD)) continue;
    const VARIABLE_RECORD* Record = reinterpret_cast<const VARIABLE_RECORD*>(gVariableBlock.Base + Offset);
    if (!IfrGuidEqual(Record->VendorGuid, *Guid)) continue;
    const CHAR16* N = Record->Name;
    // The first letter may have either case, the rest must match exactly, and the final zero rules
    // out longer names.
    if ((N[0] == u'S' || N[0] == u's') && N[1] == u'e' && N[2] == u't' && N[3] == u'u' && N[4] == u'p' && N[5] == 0) {
      if (Index != nullptr) *Index = I;
      return TRUE;
    }
  }
  return FALSE;
}

// Reuses the entry whose GUID, class and subclass all match, else appends one. The new index is
// the count read before the append.
EFI_STATUS FormsetClassIndex(const EFI_GUID* Guid, UINT16 Class, UINT16 Subclass, UINT16* Index) {
  UINT32 Count = SetupTableListCount(gClassList);
  for (UINT32 I = 0; I < Count; I++) {
    UINT32 Offset;
    MemCopy(&Offset, gClassList.Base + 4 + 4 * I, sizeof Offset);
    if (Offset > gClassBlock.Used || gClassBlock.Used - Offset < sizeof(FORMSET_CLASS_RECORD)) continue;
    FORMSET_CLASS_RECORD Record;
    MemCopy(&Record, gClassBlock.Base + Offset, sizeof Record);
    if (IfrGuidEqual(Record.FormsetGuid, *Guid) && Record.Class == Class && Record.Subclass == Subclass) {
      *Index = static_cast<UINT16>(I);
      return EFI_SUCCESS;
    }
  }
  FORMSET_CLASS_RECORD Record{*Guid, Class, Subclass};
  EFI_STATUS Status = AppendFormsetClassRecord(&Record);
  if (EFI_ERROR(Status)) return Status;
  *Index = static_cast<UINT16>(Count);
  return EFI_SUCCESS;
}

// The package must outlive the records made here, since they keep pointers to its opcodes.
EFI_STATUS FormsetParse(FORMSET_RECORD* Formset) {
  if (Formset == nullptr || Formset->FormsPackage == nullptr) return EFI_INVALID_PARAMETER;
  EFI_HII_PACKAGE_HEADER Header;
  MemCopy(&Header, Formset->FormsPackage, sizeof Header);
  if (Header.Type != EFI_HII_PACKAGE_FORMS) return EFI_UNSUPPORTED;
  // Tested before the subtraction below, which would otherwise wrap to a huge length.
  if (Header.Length < sizeof Header) return EFI_VOLUME_CORRUPTED;
  const UINT8* Ops = Formset->FormsPackage + sizeof Header;
  UINTN Length = Header.Length - sizeof Header;
  if (!IfrStreamValid(Ops, Length) || Length < 2 || IfrOpCode(Ops) != EFI_IFR_FORM_SET_OP) {
    return EFI_VOLUME_CORRUPTED;
  }
  ResetParseState(Formset->HiiHandle, Ops + Length);
  EFI_STATUS Status = WalkFormset(Ops, Ops + Length);
  FormRefsFree();
  VarstoreBindingsFree();
  // Set after a failed or refused walk as well; only a package rejected by the checks above leaves
  // it unchanged.
  Formset->Parsed = 1;
  if (EFI_ERROR(Status)) return Status;
  return gIfrParse.Status;
}

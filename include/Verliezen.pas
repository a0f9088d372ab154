{ Verliezen.pas: Verliezen.dll for Delphi and Free Pascal hosts (32-bit).

  GetVerliezen shows the modal window "Nog te verrekenen verliezen uit box I"
  for one declarant (1 belastingplichtige, 2 fiscal partner) of the
  belastingplichtige whose ID field in Belplichtige.db is
  BelastingplichtigeID, and returns when the user closes it, with the total
  stored in VERLIEZEN of B_Totalen or P_Totalen and every table closed.
  LastDeclarant then holds the declarant shown last. HostWindow is hidden
  while the loss window is open; HostRect's Left and Top pin the window's
  top-left corner (the rectangle is only read). The tables are found through
  the alias ZENTRA09 (HKCU\Software\Zentra\Database\Aliases). Nothing is
  raised across the call and the host's x87 control word is kept.

  The procedure uses the default register convention of Delphi and of Free
  Pascal in Delphi mode, as declared here.

  Two ways to reach it:
  - the static import GetVerliezen: the program needs Verliezen.dll at
    start-up, and the library stays loaded until the program ends;
  - LoadVerliezen / FreeVerliezen: the library is loaded when asked for and
    may be freed again; a new load starts from a fresh state. Define
    VERLIEZEN_DYNAMIC_ONLY to leave the static import out, so that a program
    starts without the library beside it. }
unit Verliezen;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

uses
  Windows;

const
  VerliezenDll = 'Verliezen.dll';
  DeclarantBelastingplichtige = 1;
  DeclarantFiscaalPartner = 2;

type
  { The type of the export, for GetProcAddress. }
  TGetVerliezen = procedure(Declarant, BelastingplichtigeID: Integer; HostWindow: HWND;
    HostRect: TRect; var LastDeclarant: Integer);

  { A loaded Verliezen.dll; Handle is 0 when none is loaded. }
  TVerliezenLibrary = record
    Handle: HMODULE;
    GetVerliezen: TGetVerliezen;
  end;

{$IFNDEF VERLIEZEN_DYNAMIC_ONLY}
procedure GetVerliezen(Declarant, BelastingplichtigeID: Integer; HostWindow: HWND;
  HostRect: TRect; var LastDeclarant: Integer); external VerliezenDll;
{$ENDIF}

{ Loads the library (by default from the program's search path) and finds
  GetVerliezen. False, with Lib.Handle 0, when either fails; GetLastError
  tells why. }
function LoadVerliezen(out Lib: TVerliezenLibrary; const FileName: string = VerliezenDll): Boolean;

{ Frees a library that LoadVerliezen loaded; after the last free it is
  unloaded. Lib is emptied either way. }
function FreeVerliezen(var Lib: TVerliezenLibrary): Boolean;

implementation

function LoadVerliezen(out Lib: TVerliezenLibrary; const FileName: string): Boolean;
begin
  Lib.Handle := LoadLibraryA(PAnsiChar(AnsiString(FileName)));
  Lib.GetVerliezen := nil;
  if Lib.Handle <> 0 then
  begin
    Lib.GetVerliezen := TGetVerliezen(GetProcAddress(Lib.Handle, 'GetVerliezen'));
    if not Assigned(Lib.GetVerliezen) then
    begin
      FreeLibrary(Lib.Handle);
      Lib.Handle := 0;
      SetLastError(ERROR_PROC_NOT_FOUND);
    end;
  end;
  Result := Lib.Handle <> 0;
end;

function FreeVerliezen(var Lib: TVerliezenLibrary): Boolean;
begin
  Result := (Lib.Handle <> 0) and FreeLibrary(Lib.Handle);
  Lib.Handle := 0;
  Lib.GetVerliezen := nil;
end;

end.

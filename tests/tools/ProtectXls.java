// Writes an .xls workbook again with Apache POI, plain and protected with a
// password (RC4 CryptoAPI, as POI encrypts .xls):
//   java ProtectXls IN.xls PLAIN_OUT.xls PROTECTED_OUT.xls PASSWORD
import java.io.FileInputStream;
import java.io.FileOutputStream;
import org.apache.poi.hssf.record.crypto.Biff8EncryptionKey;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;

public class ProtectXls {
  public static void main(String[] args) throws Exception {
    HSSFWorkbook wb;
    try (FileInputStream in = new FileInputStream(args[0])) {
      wb = new HSSFWorkbook(in);
    }
    Biff8EncryptionKey.setCurrentUserPassword(null);
    try (FileOutputStream out = new FileOutputStream(args[1])) {
      wb.write(out);
    }
    Biff8EncryptionKey.setCurrentUserPassword(args[3]);
    try (FileOutputStream out = new FileOutputStream(args[2])) {
      wb.write(out);
    }
    Biff8EncryptionKey.setCurrentUserPassword(null);
  }
}
